/*
 * Converts BGRA pictures to I420 with the same bytes as swscale's bilinear conversion, and offers
 * this only after a comparison on small test pictures has matched. A plan holds the vertical
 * chroma filter, the worker threads and the scratch rows. Each band walks its source rows
 * downwards, writes luma straight to the output and keeps intermediate chroma rows in a small
 * ring, from which the vertical filter makes the U and V rows. The scratch rows belong to the
 * plan, so a plan can serve only one conversion at a time.
 */
#include "convert/bgra_i420_exact.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "convert/bgra_i420_rows.h"
#include "convert/convert_dsp.h"
#include "convert/cpu_features.h"
#include "frame/av_owned.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace qc {

namespace {

// Source row r lives in slot r % 8 of a band's ring, so the rows one chroma row needs must lie
// within eight neighbouring rows.
constexpr int kRingRows = 8;
constexpr int kMaxBands = 16;
constexpr int kRowsPerBand = 64;

int clamp_row(int row, int height) {
  // Filter taps beyond the top or bottom edge repeat the edge row.
  return std::clamp(row, 0, height - 1);
}

// The last source row chroma row i needs: its own two luma rows and its taps.
int last_needed_row(const ScalerChromaTaps& t, int i, int height) {
  // For chroma row 3 with taps on rows 5 to 8 of a 20-row picture this is max(7, 8) = 8.
  return std::max(2 * i + 1, clamp_row(t.first_row + t.taps - 1, height));
}

}  // namespace

// swscale's vertical chroma filter of an RGB source to 4:2:0 (source rows
// `height`, chroma rows height / 2, SWS_BILINEAR).
bool scaler_chroma_taps(int height, std::vector<ScalerChromaTaps>& out) {
  out.clear();
  if (height < 2 || (height & 1)) return false;
  if (!scaler_chroma_filter(height, height / 2, ScalerKernel::bilinear, out)) return false;
  const int dst_w = height / 2;

  // The bands' traversal: rows in order, each chroma row's rows in the ring.
  int last = -1;
  for (int i = 0; i < dst_w; ++i) {
    const ScalerChromaTaps& t = out[static_cast<size_t>(i)];
    // The bands only move forward through the source, so a filter that steps back would ask for
    // rows already overwritten in the ring.
    if (i > 0 && t.first_row < out[static_cast<size_t>(i) - 1].first_row) return false;
    last = std::max(last, last_needed_row(t, i, height));
    // First row 2 and last row 9 just fit; with last row 10, rows 2 and 10 would share slot 2.
    if (last - clamp_row(t.first_row, height) >= kRingRows) return false;
  }
  return true;
}

namespace {

struct BandRun {
  ExactBgraToI420* plan;
  const uint8_t* src;
  uint8_t* const* planes;
  const int* strides;
  ConvertDsp dsp;
};

void convert_band(void* context, int band) {
  const BandRun& run = *static_cast<const BandRun*>(context);
  ExactBgraToI420& plan = *run.plan;
  const int width = plan.width, height = plan.height;
  const int chroma_height = height / 2;
  const int c0 = plan.band_starts[static_cast<size_t>(band)];
  const int c1 = plan.band_starts[static_cast<size_t>(band) + 1];
  // An empty band has nothing to write.
  if (c0 >= c1) return;
  // Each band has its own ring and spare row, so threads share no scratch memory.
  int16_t* ring = plan.ring.data() + static_cast<size_t>(band) * kRingRows * width;
  uint8_t* spare = plan.spare_luma.data() + static_cast<size_t>(band) * width;
  const size_t src_stride = static_cast<size_t>(width) * 4;

  int next = std::min(2 * c0, plan.taps[static_cast<size_t>(c0)].first_row);
  for (int i = c0; i < c1; ++i) {
    const ScalerChromaTaps& t = plan.taps[static_cast<size_t>(i)];
    for (const int need = last_needed_row(t, i, height); next <= need; ++next) {
      // Chroma rows c0 to c1 - 1 own luma rows 2 * c0 to 2 * c1 - 1. Rows read beyond these serve
      // only the chroma filter; their luma goes to the spare row, because the neighbouring band
      // writes the real one. A band of chroma rows 4 to 7 owns luma rows 8 to 15.
      uint8_t* y = next >= 2 * c0 && next < 2 * c1
                       ? run.planes[0] + static_cast<size_t>(next) * run.strides[0]
                       : spare;
      run.dsp.bgra_to_y_uv15_row(run.src + static_cast<size_t>(next) * src_stride, y,
                                 ring + static_cast<size_t>(next % kRingRows) * width, width);
    }
    const int16_t* rows[4];
    for (int j = 0; j < 4; ++j) {
      // Unused taps (coefficient 0) read the first row.
      const int row = clamp_row(t.first_row + (j < t.taps ? j : 0), height);
      rows[j] = ring + static_cast<size_t>(row % kRingRows) * width;
    }
    uint8_t* u = run.planes[1] + static_cast<size_t>(i) * run.strides[1];
    uint8_t* v = run.planes[2] + static_cast<size_t>(i) * run.strides[2];
    // This is the picture's last chroma row, not each band's, so the result does not depend on the
    // number of bands.
    if (i == chroma_height - 1) {
      uv15_to_chroma_row_last(rows, t.coefficients, t.taps, u, v, width / 2);
    } else {
      // One or two taps give 4 (64 >> 4, 72 >> 4), three or four give 5 (80 >> 4, 88 >> 4).
      const auto rounding = static_cast<int16_t>((64 + 8 * (t.taps - 1)) >> 4);
      run.dsp.uv15_to_chroma_row(rows, t.coefficients, rounding, u, v, width / 2);
    }
  }
}

// Does not ask whether the match is proven, because the probe itself builds its plans here; asking
// would re-enter the static initialiser that is running the probe.
std::unique_ptr<ExactBgraToI420> make_plan(int width, int height, int bands) {
  if (width < 2 || height < 2 || (width & 1) || (height & 1)) return nullptr;
  // Sums and stride arithmetic stay far inside int.
  if (width > (1 << 16) || height > (1 << 16)) return nullptr;
  auto plan = std::make_unique<ExactBgraToI420>();
  if (!scaler_chroma_taps(height, plan->taps)) return nullptr;
  plan->width = width;
  plan->height = height;
  const int chroma_height = height / 2;
  // More bands than chroma rows would only add empty ones.
  bands = std::clamp(bands, 1, chroma_height);
  plan->workers = make_band_workers(bands);
  // Fewer bands may come back when threads cannot be made, so the split and the buffers follow the
  // real count.
  bands = plan->workers->bands();
  plan->band_starts = band_starts(chroma_height, bands);
  plan->ring.resize(static_cast<size_t>(bands) * kRingRows * width);
  plan->spare_luma.resize(static_cast<size_t>(bands) * width);
  return plan;
}

// Small pictures of every height whose filter is special (2 to 10 rows) and
// of the interior rule, with noise and the extremes. Called on x86-64 only.
[[maybe_unused]] bool probe_swscale() {
  struct Size {
    int w, h;
  };
  constexpr Size kSizes[] = {{2, 2}, {8, 4}, {18, 6}, {34, 8}, {66, 10}, {130, 14}};
  // A fixed seed gives the same pictures on every run; it must not be zero, which the shifts and
  // xors would leave at zero.
  uint32_t state = 0x9E3779B9u;
  for (const Size& s : kSizes) {
    const size_t stride = static_cast<size_t>(s.w) * 4;
    // Padded: swscale's row readers may run past the last row.
    std::vector<uint8_t> src(stride * s.h + 64);
    for (size_t k = 0; k < src.size(); ++k) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const size_t row = k / stride;
      src[k] = row == 0 ? 255 : row == 1 ? 0 : static_cast<uint8_t>(state);
    }
    const int cw = s.w / 2, ch = s.h / 2;
    // Padded rows: swscale's SIMD writers run past narrow rows.
    const int pad = 64;
    // All three planes use the luma stride: h rows of Y and h / 2 each of U and V make 2 * h rows.
    std::vector<uint8_t> theirs(static_cast<size_t>(s.w + pad) * s.h * 2);
    uint8_t* planes[4] = {theirs.data(), theirs.data() + static_cast<size_t>(s.w + pad) * s.h,
                          theirs.data() + static_cast<size_t>(s.w + pad) * (s.h + ch), nullptr};
    int strides[4] = {s.w + pad, s.w + pad, s.w + pad, 0};
    const ScalerPtr sws(sws_getContext(s.w, s.h, AV_PIX_FMT_BGRA, s.w, s.h, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) return false;
    const uint8_t* in[4] = {src.data(), nullptr, nullptr, nullptr};
    const int in_strides[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(sws.get(), in, in_strides, 0, s.h, planes, strides) != s.h) return false;

    std::unique_ptr<ExactBgraToI420> plan = make_plan(s.w, s.h, 1);
    if (!plan) return false;
    std::vector<uint8_t> ours(static_cast<size_t>(s.w) * s.h * 3 / 2);
    uint8_t* our_planes[3] = {ours.data(), ours.data() + static_cast<size_t>(s.w) * s.h,
                              ours.data() + static_cast<size_t>(s.w) * s.h + cw * ch};
    const int our_strides[3] = {s.w, cw, cw};
    convert_exact_bgra_to_i420(*plan, src.data(), our_planes, our_strides);
    for (int p = 0; p < 3; ++p) {
      const int w = p == 0 ? s.w : cw, h = p == 0 ? s.h : ch;
      for (int row = 0; row < h; ++row) {
        // Only the visible bytes count, since the two sides differ in stride and padding.
        if (std::memcmp(planes[p] + static_cast<size_t>(row) * strides[p],
                        our_planes[p] + static_cast<size_t>(row) * our_strides[p], w) != 0) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool exact_bgra_to_i420_proven() {
#if defined(__x86_64__)
  // The probe runs once, on the first call; threads that arrive meanwhile wait for its result.
  static const bool proven = probe_swscale();
  return proven;
#else
  // Other architectures' swscale filters with other rounding.
  return false;
#endif
}

int exact_bgra_to_i420_bands(int width, int height) {
  (void)width;
  // A height of 480 allows 7 bands if there are that many cores; below 64 rows the division gives
  // 0, which the clamp raises to 1.
  const int by_rows = height / kRowsPerBand;
  return std::clamp(std::min(usable_cores(), by_rows), 1, kMaxBands);
}

std::unique_ptr<ExactBgraToI420> make_exact_bgra_to_i420(int width, int height, int bands) {
  if (!exact_bgra_to_i420_proven()) return nullptr;
  // A count of zero or less means choosing it from the height and the cores.
  return make_plan(width, height, bands > 0 ? bands : exact_bgra_to_i420_bands(width, height));
}

// The source rows must be packed, width * 4 bytes each; the output planes have strides of their
// own.
void convert_exact_bgra_to_i420(ExactBgraToI420& plan, const uint8_t* src, uint8_t* const planes[3],
                                const int strides[3]) {
  // The record can live on the stack because the workers' run returns only when every band has
  // finished.
  BandRun run{&plan, src, planes, strides, convert_dsp()};
  plan.workers->run(convert_band, &run);
}

}  // namespace qc
