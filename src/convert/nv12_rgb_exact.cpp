/*
 * Converts NV12 pictures to packed BGR24 or BGRA at the same size, aiming at swscale's exact
 * bytes. Making a plan first asks whether the probe passed, then stores the chroma taps of each
 * output row, the colour words and tables, and the split into bands. Converting hands that plan to
 * its workers, which run convert_band and pick a writer row by row. The probe drives the same plan
 * and conversion code against swscale, and its result is kept for the life of the process.
 */
#include "convert/nv12_rgb_exact.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "convert/convert_dsp.h"
#include "frame/av_owned.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace qc {

namespace {

// The probe's smallest picture has this height too, so lowering the value alone would admit
// heights that were not compared.
constexpr int kMinHeight = 9;

// Overrides the cached probe result without rerunning it. It is read only when a plan is
// requested, so plans already made go on converting.
std::atomic<bool> g_refused{false};

}  // namespace

// swscale's vertical chroma filter of NV12 to packed RGB at the same size
// (chroma rows ceil(height / 2) to height rows, SWS_BICUBIC with its default
// parameters).
bool scaler_chroma_upsampling_taps(int height, std::vector<ScalerChromaTaps>& out) {
  // Entries can remain in `out` after a false return from the tap check below, so the contents
  // count only on true.
  out.clear();
  if (height < kMinHeight) return false;
  // Rounded up so that an odd last luma row still has chroma: 9 rows read 5 chroma rows.
  const int src_w = (height + 1) / 2;
  if (!scaler_chroma_filter(src_w, height, ScalerKernel::bicubic, out)) return false;
  // Four taps (fewer send swscale to its two-row writers), read straight
  // from the picture: every tap inside the chroma rows.
  for (const ScalerChromaTaps& t : out) {
    if (t.taps != 4 || t.first_row < 0 || t.first_row + t.taps > src_w) return false;
  }
  return true;
}

namespace {

// The arguments of one conversion, shared read-only by its bands. It lives on the stack of
// convert_exact_nv12_to_rgb, so bands may use it only until run returns.
struct BandRun {
  ExactNv12ToRgb* plan;
  const uint8_t* y;
  const uint8_t* uv;
  int y_stride;
  int uv_stride;
  uint8_t* dst;
  int dst_stride;
  Nv12ToRgbRowFn row;
};

// Writes the output rows from this band's start up to the next band's start. Bands may read the
// same chroma rows but write different output rows, so they need no locking.
void convert_band(void* context, int band) {
  const BandRun& run = *static_cast<const BandRun*>(context);
  const ExactNv12ToRgb& plan = *run.plan;
  const int r0 = plan.band_starts[static_cast<size_t>(band)];
  const int r1 = plan.band_starts[static_cast<size_t>(band) + 1];
  for (int row = r0; row < r1; ++row) {
    const ScalerChromaTaps& t = plan.taps[static_cast<size_t>(row)];
    const uint8_t* uv[4];
    for (int j = 0; j < 4; ++j) {
      // Unused taps (coefficient 0) read the first row.
      uv[j] = run.uv + static_cast<ptrdiff_t>(t.first_row + (j < t.taps ? j : 0)) * run.uv_stride;
    }
    const uint8_t* y = run.y + static_cast<ptrdiff_t>(row) * run.y_stride;
    uint8_t* dst = run.dst + static_cast<ptrdiff_t>(row) * run.dst_stride;
    // Tested against the picture's height and not the band's end, so the choice of writer does not
    // depend on the number of bands. At height 22 it picks rows 20 and 21.
    if (row >= plan.height - 2) {
      // swscale's C writer, for the rows its x86 one would write past.
      nv12_to_packed_row_tables(y, uv, t.coefficients, plan.tables, dst, plan.width,
                                plan.bytes_per_pixel);
    } else {
      run.row(y, uv, t.coefficients, plan.words, dst, plan.width);
    }
  }
}

// Builds a plan without asking whether the kernel is proven. The probe needs this: going through
// make_exact_nv12_to_rgb would re-enter the static initialisation that is running the probe.
std::unique_ptr<ExactNv12ToRgb> make_plan(int width, int height, int bytes_per_pixel,
                                          const ScalerColourDetails& colour, int bands) {
  if (width < 2 || (width & 1) || height < kMinHeight) return nullptr;
  if (bytes_per_pixel != 3 && bytes_per_pixel != 4) return nullptr;
  // Row offsets stay far inside int.
  if (width > (1 << 16) || height > (1 << 16)) return nullptr;
  auto plan = std::make_unique<ExactNv12ToRgb>();
  if (!scaler_chroma_upsampling_taps(height, plan->taps)) return nullptr;
  if (!nv12_rgb_coefficients(colour, plan->words, plan->tables)) return nullptr;
  plan->width = width;
  plan->height = height;
  plan->bytes_per_pixel = bytes_per_pixel;
  // No more bands than rows, and at least one even for a zero or negative request.
  bands = std::clamp(bands, 1, height);
  plan->workers = make_band_workers(bands);
  // The split follows the count the workers report, not the one requested, because convert_band
  // looks up its rows by band number and the two must agree.
  bands = plan->workers->bands();
  plan->band_starts = band_starts(height, bands);
  return plan;
}

// One small picture of noise (and rows of the extremes) through a
// single-thread swscale and through the kernel. Called on x86-64 only.
[[maybe_unused]] bool probe_case(int w, int h, AVPixelFormat format, int matrix, int range,
                                 uint32_t& state) {
  const int pad = 64;
  const int stride = w + pad;
  const int chroma_rows = (h + 1) / 2;
  // Padded: swscale's row readers run past the rows.
  std::vector<uint8_t> y(static_cast<size_t>(stride) * (h + 1));
  std::vector<uint8_t> uv(static_cast<size_t>(stride) * (chroma_rows + 1));
  const auto fill = [&state](std::vector<uint8_t>& plane, int rows, int row_stride) {
    // The generator steps for every byte, including those then replaced by 255 or 0 and those in
    // the padding. For 9 rows, rows 0 and 8 become 255, row 1 becomes 0 and the others stay noise.
    for (size_t k = 0; k < plane.size(); ++k) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const size_t row = k / static_cast<size_t>(row_stride);
      plane[k] = row == 0                               ? 255
                 : row == 1                             ? 0
                 : row + 1 == static_cast<size_t>(rows) ? 255
                                                        : static_cast<uint8_t>(state);
    }
  };
  fill(y, h, stride);
  fill(uv, chroma_rows, stride);

  const ScalerPtr sws(
      sws_getContext(w, h, AV_PIX_FMT_NV12, w, h, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!sws) return false;
  int* inverse = nullptr;
  int* table = nullptr;
  ScalerColourDetails details;
  int dst_range = 0;
  // The colour settings are read from the context itself, so that the kernel is built from the
  // values swscale works with.
  if (sws_getColorspaceDetails(sws.get(), &inverse, &details.full_range, &table, &dst_range,
                               &details.brightness, &details.contrast, &details.saturation) < 0) {
    return false;
  }
  // A negative matrix or range keeps the context's own setting. After a change the details are
  // read again, so that they describe what the context now holds.
  if (matrix >= 0 || range >= 0) {
    if (sws_setColorspaceDetails(sws.get(), matrix >= 0 ? sws_getCoefficients(matrix) : inverse,
                                 range >= 0 ? range : details.full_range, table, dst_range,
                                 details.brightness, details.contrast, details.saturation) < 0 ||
        sws_getColorspaceDetails(sws.get(), &inverse, &details.full_range, &table, &dst_range,
                                 &details.brightness, &details.contrast, &details.saturation) < 0) {
      return false;
    }
  }
  // The getter hands out a pointer to the table, so its values are copied, and only after the last
  // read, which may have moved the pointer.
  std::memcpy(details.inverse_table, inverse, sizeof details.inverse_table);

  const int bpp = format == AV_PIX_FMT_BGRA ? 4 : 3;
  const int row = w * bpp;
  const int theirs_stride = row + 64;
  std::vector<uint8_t> theirs(static_cast<size_t>(theirs_stride) * (h + 1));
  const uint8_t* in[4] = {y.data(), uv.data(), nullptr, nullptr};
  const int in_strides[4] = {stride, stride, 0, 0};
  uint8_t* out[4] = {theirs.data(), nullptr, nullptr, nullptr};
  const int out_strides[4] = {theirs_stride, 0, 0, 0};
  // sws_scale returns the number of rows it wrote; anything but the full height fails the case.
  if (sws_scale(sws.get(), in, in_strides, 0, h, out, out_strides) != h) return false;

  std::unique_ptr<ExactNv12ToRgb> plan = make_plan(w, h, bpp, details, 1);
  if (!plan) return false;
  std::vector<uint8_t> ours(static_cast<size_t>(row) * h);
  convert_exact_nv12_to_rgb(*plan, y.data(), stride, uv.data(), stride, ours.data(), row);
  // The two buffers have different strides, so rows are compared one at a time and swscale's
  // padding is left out.
  for (int r = 0; r < h; ++r) {
    if (std::memcmp(theirs.data() + static_cast<size_t>(r) * theirs_stride,
                    ours.data() + static_cast<size_t>(r) * row, row) != 0) {
      return false;
    }
  }
  return true;
}

// The smallest heights (whose filters are special), an odd one, and the
// interior rule; both layouts; the default colour, BT.709 limited and full
// range, BT.601 full range.
[[maybe_unused]] bool probe_swscale() {
  struct Size {
    int w, h;
  };
  constexpr Size kSizes[] = {{8, 9}, {18, 10}, {34, 11}, {66, 12}, {130, 22}};
  struct Colour {
    int matrix, range;
  };
  constexpr Colour kColours[] = {
      {-1, -1}, {SWS_CS_ITU709, 0}, {SWS_CS_ITU709, 1}, {SWS_CS_DEFAULT, 1}};
  // Must not be zero, since the shifts and XORs would then give zero forever. It is passed by
  // reference through all 40 cases (2 formats, 4 colours, 5 sizes), so the noise continues from
  // one to the next.
  uint32_t state = 0x9E3779B9u;
  for (const AVPixelFormat format : {AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA}) {
    for (const Colour& c : kColours) {
      for (const Size& s : kSizes) {
        // One mismatch rejects the kernel for every size and format, not just for the case that
        // failed.
        if (!probe_case(s.w, s.h, format, c.matrix, c.range, state)) return false;
      }
    }
  }
  return true;
}

}  // namespace

bool exact_nv12_to_rgb_proven() {
#if defined(__x86_64__)
  // The first caller runs the probe while concurrent callers wait for it; later calls reuse the
  // result.
  static const bool proven = probe_swscale();
  return proven && !g_refused.load(std::memory_order_relaxed);
#else
  // Other architectures' swscale converts with other rounding.
  return false;
#endif
}

void refuse_exact_nv12_to_rgb_for_testing(bool refused) {
  g_refused.store(refused, std::memory_order_relaxed);
}

std::unique_ptr<ExactNv12ToRgb> make_exact_nv12_to_rgb(int width, int height, int bytes_per_pixel,
                                                       const ScalerColourDetails& colour,
                                                       int bands) {
  if (!exact_nv12_to_rgb_proven()) return nullptr;
  return make_plan(width, height, bytes_per_pixel, colour, bands);
}

void convert_exact_nv12_to_rgb(ExactNv12ToRgb& plan, const uint8_t* y, int y_stride,
                               const uint8_t* uv, int uv_stride, uint8_t* dst, int dst_stride) {
  // Fetched for each conversion and not stored in the plan, so a changed CPU mask also reaches
  // plans made earlier.
  const ConvertDsp dsp = convert_dsp();
  BandRun run{&plan,      y,
              uv,         y_stride,
              uv_stride,  dst,
              dst_stride, plan.bytes_per_pixel == 4 ? dsp.nv12_to_bgra_row : dsp.nv12_to_bgr24_row};
  plan.workers->run(convert_band, &run);
}

}  // namespace qc
