// The colour converters at 720p, 1080p and 2160p on natural content, each beside the
// libyuv and/or swscale call that does the same job. Names are
// <job>/<implementation>/<size>; scripts/bench.sh turns the run into
// ours/anchor ratios.
//
// "ours" runs the SIMD kernels the CPU allows, "ours_c" the same export
// limited to the C kernels (the table-driven ones for YUV to RGB).
//
// The "ours_rule" cases measure the YUV to RGB converters before the lookup
// tables exist (a process that has opened no encoder or decoder; only the C
// kernels read the tables, so this matters for ours_c alone): they are
// registered first and report an error when something has already built the
// tables, so with --benchmark_enable_random_interleaving run them on their own
// (--benchmark_filter=ours_rule) and the rest in a second run.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "convert/cpu_features.h"
#include "convert/i420_to_nv12.h"
#include "convert/nv12_rgb_exact.h"
#include "convert/yuv_to_rgb_tables.h"
#include "frame/av_owned.h"
#include "natural_content.h"
#include "quelmo_codecs.h"

namespace {

using qc_bench::Bytes;
using qc_bench::Layout;
using Convert = std::function<void(const uint8_t*)>;
using MakeConvert = std::function<Convert(int width, int height)>;

struct Size {
  int width, height;
};
// Every width and height is even, and still even after halving. The plane arithmetic in this file
// relies on that, since it divides by 2 and 4 without rounding.
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

// kBuilt builds the tables before timing starts, kAbsent refuses to run once they exist, and kAny
// leaves them as they are, for conversions where their state doesn't matter to the case.
enum class Tables { kBuilt, kAbsent, kAny };

// Registers one benchmark per size. Nothing is allocated or converted at this point: the frames,
// the tables and the converter are made when the benchmark runs, so registering a case has no
// effect on those that run before it.
void add(const std::string& job, const std::string& implementation, Layout input, Tables tables,
         MakeConvert make) {
  for (const Size size : kSizes) {
    const std::string name = job + "/" + implementation + "/" + std::to_string(size.width) + "x" +
                             std::to_string(size.height);
    // The lambda captures by value because it runs long after add has returned, when its
    // parameters and the loop variable are gone.
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
      const auto& frames = qc_bench::natural_frames(size.width, size.height, input);
      if (tables == Tables::kBuilt) qc::ensure_yuv_to_rgb_tables();
      // The check comes before make and the timed loop, so a case that finds the tables built
      // reports an error and no misleading time.
      if (tables == Tables::kAbsent && qc::g_yuv_to_rgb_tables.built.load()) {
        state.SkipWithError("the tables were built before this case ran");
        return;
      }
      // Output buffers and scaler contexts are created here, once per run, so the loop times only
      // the conversion.
      const Convert convert = make(size.width, size.height);
      size_t i = 0;
      for (auto _ : state) {
        convert(frames.frame(i++));
        // Tells the compiler that memory may be read at this point, so it can't drop the writes to
        // an output buffer that nothing else looks at.
        benchmark::ClobberMemory();
      }
      // Items are source pixels, 2073600 per iteration at 1920x1080, even when the destination is
      // smaller. The 64-bit iteration count comes first, so the whole product is computed in 64
      // bits.
      state.SetItemsProcessed(state.iterations() * size.width * size.height);
    })->Unit(benchmark::kMicrosecond);
  }
}

// The same conversion limited to the C kernels (no SIMD), to show what the
// SIMD paths gain.
MakeConvert c_kernels(MakeConvert make) {
  // Wraps any factory without changing it, so "ours" and "ours_c" share the same buffers and call
  // and differ only in the CPU mask. The inner converter is made before the mask is touched.
  return [make](int w, int h) -> Convert {
    const Convert convert = make(w, h);
    return [convert](const uint8_t* src) {
      // The mask is global to the process, so the previous value is put back after each
      // conversion. Otherwise later benchmarks would run without SIMD too. Both mask calls fall
      // inside the timed loop.
      const unsigned previous = qc::set_cpu_flags_mask(0);
      convert(src);
      qc::set_cpu_flags_mask(previous);
    };
  };
}

// I420 planes of a tightly packed picture.
struct I420Planes {
  const uint8_t *y, *u, *v;
  int y_stride, chroma_stride;
};
I420Planes planes_of(const uint8_t* i420, int w, int h) {
  const size_t n = static_cast<size_t>(w) * h;
  // U follows the luma plane, and V follows a quarter-size U plane. At 1280x720, n is 921600, so U
  // starts at 921600 and V at 1152000, with strides of 1280 and 640.
  return {i420, i420 + n, i420 + n * 5 / 4, w, w / 2};
}

std::shared_ptr<SwsContext> scaler(int sw, int sh, AVPixelFormat from, int dw, int dh,
                                   AVPixelFormat to) {
  // std::function needs a copyable closure, so the context is held by a shared pointer. It is
  // freed when the last copy of the converter goes.
  return std::shared_ptr<SwsContext>(
      sws_getContext(sw, sh, from, dw, dh, to, SWS_BILINEAR, nullptr, nullptr, nullptr),
      sws_freeContext);
}

// ---- I420 to RGBA32 (R, G, B, A in memory) ---------------------------------

Convert ours_i420_to_rgba32(int w, int h) {
  // The closure captures the pointer by value, so it keeps the buffer alive after this function
  // returns, and any copies of it write to the same memory.
  auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 4);
  return [=](const uint8_t* src) { YUV420PtoRGBA32(src, out->data(), w, h); };
}

void register_i420_to_rgba32() {
  const std::string job = "I420ToRGBA32";
  add(job, "ours", Layout::kI420, Tables::kBuilt, ours_i420_to_rgba32);
  add(job, "ours_c", Layout::kI420, Tables::kBuilt, c_kernels(ours_i420_to_rgba32));
  add(job, "libyuv_I420ToABGR", Layout::kI420, Tables::kAny, [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 4);
    return [=](const uint8_t* src) {
      const I420Planes p = planes_of(src, w, h);
      // libyuv names its formats by little-endian word, so its ABGR is R, G, B, A in memory, the
      // same order as this job's output.
      libyuv::I420ToABGR(p.y, p.y_stride, p.u, p.chroma_stride, p.v, p.chroma_stride, out->data(),
                         w * 4, w, h);
    };
  });
  add(job, "swscale_yuv420p_rgba", Layout::kI420, Tables::kAny, [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 4);
    auto sws = scaler(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGBA);
    return [=](const uint8_t* src) {
      const I420Planes p = planes_of(src, w, h);
      const uint8_t* const in[3] = {p.y, p.u, p.v};
      const int in_strides[3] = {p.y_stride, p.chroma_stride, p.chroma_stride};
      uint8_t* const dst[1] = {out->data()};
      const int dst_strides[1] = {w * 4};
      // The 0 and h mark a slice that covers the whole picture, so one call converts the complete
      // frame.
      sws_scale(sws.get(), in, in_strides, 0, h, dst, dst_strides);
    };
  });
}

// ---- YUY2 to RGBA32 -----------------------------------------------------------

Convert ours_yuy2_to_rgba32(int w, int h) {
  auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 4);
  // Only the RGBA output is requested, with the pointer after it null. register_yuy2_to_i420 calls
  // the same export with those two the other way round.
  return [=](const uint8_t* src) { ConvertYUY2toRGBA32(w, h, src, out->data(), nullptr, 0, 0, 0); };
}

Convert libyuv_yuy2_to_argb(int w, int h) {
  auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 4);
  // YUY2 takes two bytes per pixel, hence the source stride of w * 2. The output is B, G, R, A in
  // memory, so this anchor matches the job in size but not in channel order.
  return [=](const uint8_t* src) { libyuv::YUY2ToARGB(src, w * 2, out->data(), w * 4, w, h); };
}

void register_yuy2_to_rgba32() {
  const std::string job = "YUY2ToRGBA32";
  add(job, "ours", Layout::kYuy2, Tables::kBuilt, ours_yuy2_to_rgba32);
  add(job, "ours_c", Layout::kYuy2, Tables::kBuilt, c_kernels(ours_yuy2_to_rgba32));
  add(job, "libyuv_YUY2ToARGB", Layout::kYuy2, Tables::kAny, libyuv_yuy2_to_argb);
}

// ---- YUY2 to RGB24 (libyuv has no YUY2 to 3-byte call; its ARGB one is the
// nearest) ---------------------------------------------------------------------

void register_yuy2_to_rgb24() {
  const std::string job = "YUY2ToRGB24";
  const MakeConvert ours = [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3);
    return [=](const uint8_t* src) { ConvertYUY2toRGB24(w, h, src, out->data(), 0, 0); };
  };
  add(job, "ours", Layout::kYuy2, Tables::kBuilt, ours);
  add(job, "ours_c", Layout::kYuy2, Tables::kBuilt, c_kernels(ours));
  // This anchor writes four bytes per pixel where the export writes three: 8294400 against 6220800
  // bytes at 1920x1080. The ratio includes that difference.
  add(job, "libyuv_YUY2ToARGB", Layout::kYuy2, Tables::kAny, libyuv_yuy2_to_argb);
}

// ---- R-first RGB to I420 -------------------------------------------------------

using LibyuvToI420 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int,
                             int);

// The libyuv calls used here share one signature, so a single factory serves all of them.
// bytes_per_pixel affects only the source stride, and must match the layout the case is registered
// with.
MakeConvert libyuv_to_i420(LibyuvToI420 function, int bytes_per_pixel) {
  return [=](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return [=](const uint8_t* src) {
      uint8_t* y = out->data();
      uint8_t* u = y + static_cast<size_t>(w) * h;
      // Starting from u, V is a quarter of the luma size further on, the same place that planes_of
      // reaches with n * 5 / 4.
      uint8_t* v = u + static_cast<size_t>(w) * h / 4;
      function(src, w * bytes_per_pixel, y, w, u, w / 2, v, w / 2, w, h);
    };
  };
}

void register_rgb_to_i420() {
  const MakeConvert ours24 = [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return [=](const uint8_t* src) { RGB24toYUV420P(w, h, src, out->data()); };
  };
  const MakeConvert ours32 = [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return [=](const uint8_t* src) { RGBA32toYUV420P(w, h, src, out->data()); };
  };
  add("RGB24ToI420", "ours", Layout::kRgb24, Tables::kAny, ours24);
  add("RGB24ToI420", "ours_c", Layout::kRgb24, Tables::kAny, c_kernels(ours24));
  // libyuv's RAW is R, G, B in memory, which matches the layout here, while its RGB24 is B-first.
  add("RGB24ToI420", "libyuv_RAWToI420", Layout::kRgb24, Tables::kAny,
      libyuv_to_i420(libyuv::RAWToI420, 3));
  add("RGBA32ToI420", "ours", Layout::kRgba32, Tables::kAny, ours32);
  add("RGBA32ToI420", "ours_c", Layout::kRgba32, Tables::kAny, c_kernels(ours32));
  add("RGBA32ToI420", "libyuv_ABGRToI420", Layout::kRgba32, Tables::kAny,
      libyuv_to_i420(libyuv::ABGRToI420, 4));
}

// ---- The B-first scaler converter ----------------------------------------------

// Destination size = source size / divisor.
MakeConvert ours_converter(int divisor) {
  return [=](int w, int h) -> Convert {
    const int dw = w / divisor, dh = h / divisor;
    auto out = std::make_shared<Bytes>(static_cast<size_t>(dw) * dh * 3 / 2);
    // The converter is opened once and reused for every frame, and the shared pointer closes it
    // with the last copy of the closure. Opening and closing are therefore not timed.
    auto converter = std::shared_ptr<QcRgba32ToI420Converter>(
        RGBA32toI420ConverterOpen(w, h, dw, dh), RGBA32toI420ConverterClose);
    return
        [=](const uint8_t* src) { RGBA32toI420ConverterAction(converter.get(), src, out->data()); };
  };
}

MakeConvert swscale_bgra_to_i420(int divisor) {
  return [=](int w, int h) -> Convert {
    const int dw = w / divisor, dh = h / divisor;
    auto out = std::make_shared<Bytes>(static_cast<size_t>(dw) * dh * 3 / 2);
    auto sws = scaler(w, h, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_YUV420P);
    return [=](const uint8_t* src) {
      const uint8_t* const in[1] = {src};
      const int in_strides[1] = {w * 4};
      uint8_t* y = out->data();
      // The planes are laid out by destination size, not source size. With divisor 2 at 1920x1080
      // the output is 960x540: V starts at 518400 * 5 / 4 = 648000 and the buffer holds 777600
      // bytes.
      uint8_t* const dst[3] = {y, y + static_cast<size_t>(dw) * dh,
                               y + static_cast<size_t>(dw) * dh * 5 / 4};
      const int dst_strides[3] = {dw, dw / 2, dw / 2};
      sws_scale(sws.get(), in, in_strides, 0, h, dst, dst_strides);
    };
  };
}

void register_bgra_converter() {
  add("BGRA32ToI420Converter", "ours", Layout::kBgra32, Tables::kAny, ours_converter(1));
  // libyuv's ARGB is B, G, R, A in memory, so it fits this input. The call only converts and can't
  // resize, which is why the half-size job has swscale as its one anchor.
  add("BGRA32ToI420Converter", "libyuv_ARGBToI420", Layout::kBgra32, Tables::kAny,
      libyuv_to_i420(libyuv::ARGBToI420, 4));
  add("BGRA32ToI420Converter", "swscale_direct", Layout::kBgra32, Tables::kAny,
      swscale_bgra_to_i420(1));
  add("BGRA32ToI420ConverterHalfSize", "ours", Layout::kBgra32, Tables::kAny, ours_converter(2));
  add("BGRA32ToI420ConverterHalfSize", "swscale_direct", Layout::kBgra32, Tables::kAny,
      swscale_bgra_to_i420(2));
}

// ---- I420 to NV12 ------------------------------------------------------------

void register_i420_to_nv12() {
  const MakeConvert ours = [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return [=](const uint8_t* src) {
      qc::i420_to_nv12(src, out->data(), out->data() + static_cast<size_t>(w) * h, w, h);
    };
  };
  add("I420ToNV12", "ours", Layout::kI420, Tables::kAny, ours);
  add("I420ToNV12", "ours_c", Layout::kI420, Tables::kAny, c_kernels(ours));
  add("I420ToNV12", "libyuv_I420ToNV12", Layout::kI420, Tables::kAny, [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return [=](const uint8_t* src) {
      const I420Planes p = planes_of(src, w, h);
      // The interleaved chroma plane starts right after the luma. Its stride is w, not w / 2,
      // because each row holds w / 2 pairs of U and V.
      libyuv::I420ToNV12(p.y, p.y_stride, p.u, p.chroma_stride, p.v, p.chroma_stride, out->data(),
                         w, out->data() + static_cast<size_t>(w) * h, w, w, h);
    };
  });
}

// ---- YUY2 to I420 --------------------------------------------------------------

void register_yuy2_to_i420() {
  add("YUY2ToI420", "ours", Layout::kYuy2, Tables::kAny, [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return
        [=](const uint8_t* src) { ConvertYUY2toRGBA32(w, h, src, nullptr, out->data(), 0, 0, 0); };
  });
  add("YUY2ToI420", "libyuv_YUY2ToI420", Layout::kYuy2, Tables::kAny, [](int w, int h) -> Convert {
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3 / 2);
    return [=](const uint8_t* src) {
      uint8_t* y = out->data();
      uint8_t* u = y + static_cast<size_t>(w) * h;
      uint8_t* v = u + static_cast<size_t>(w) * h / 4;
      libyuv::YUY2ToI420(src, w * 2, y, w, u, w / 2, v, w / 2, w, h);
    };
  });
}

// ---- NV12 to BGR24 (the window decoder's download) ---------------------------

// NV12 copies of the I420 frames, found by the I420 frame's address.
std::shared_ptr<std::map<const uint8_t*, Bytes>> nv12_frames(int w, int h) {
  // The lookup works only with the addresses of the I420 frames from natural_frames at the same
  // size. Cases that use it must be registered with Layout::kI420, or at() throws on an unknown
  // address.
  auto copies = std::make_shared<std::map<const uint8_t*, Bytes>>();
  const auto& frames = qc_bench::natural_frames(w, h, Layout::kI420);
  for (const Bytes& frame : frames.frames) {
    Bytes nv12(static_cast<size_t>(w) * h * 3 / 2);
    qc::i420_to_nv12(frame.data(), nv12.data(), nv12.data() + static_cast<size_t>(w) * h, w, h);
    (*copies)[frame.data()] = std::move(nv12);
  }
  return copies;
}

MakeConvert exact_nv12_to_bgr24(int bands) {
  return [bands](int w, int h) -> Convert {
    const auto copies = nv12_frames(w, h);
    auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3);
    qc::ScalerColourDetails details;
    // The plan is given swscale's default colour coefficients, copied in before it is built.
    std::memcpy(details.inverse_table, sws_getCoefficients(SWS_CS_DEFAULT),
                sizeof details.inverse_table);
    std::shared_ptr<qc::ExactNv12ToRgb> plan = qc::make_exact_nv12_to_rgb(w, h, 3, details, bands);
    return [=](const uint8_t* src) {
      if (!plan) return;
      // The address lookup is inside the timed call. The swscale anchor does the same one, so it
      // adds equally to both sides.
      const uint8_t* y = copies->at(src).data();
      qc::convert_exact_nv12_to_rgb(*plan, y, w, y + static_cast<size_t>(w) * h, w, out->data(),
                                    w * 3);
    };
  };
}

void register_nv12_to_bgr24() {
  add("NV12ToBGR24", "ours_1band", Layout::kI420, Tables::kAny, exact_nv12_to_bgr24(1));
  add("NV12ToBGR24", "ours_8bands", Layout::kI420, Tables::kAny, exact_nv12_to_bgr24(8));
  add("NV12ToBGR24", "swscale_bicubic_1thread", Layout::kI420, Tables::kAny,
      [](int w, int h) -> Convert {
        const auto copies = nv12_frames(w, h);
        auto out = std::make_shared<Bytes>(static_cast<size_t>(w) * h * 3);
        // The context is made directly here because the scaler helper is fixed to SWS_BILINEAR and
        // this case needs bicubic.
        const std::shared_ptr<SwsContext> sws(
            sws_getContext(w, h, AV_PIX_FMT_NV12, w, h, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                           nullptr, nullptr),
            sws_freeContext);
        return [=](const uint8_t* src) {
          const uint8_t* y = copies->at(src).data();
          const uint8_t* const in[4] = {y, y + static_cast<size_t>(w) * h, nullptr, nullptr};
          const int in_strides[4] = {w, w, 0, 0};
          uint8_t* const planes[4] = {out->data(), nullptr, nullptr, nullptr};
          const int out_strides[4] = {w * 3, 0, 0, 0};
          sws_scale(sws.get(), in, in_strides, 0, h, planes, out_strides);
        };
      });
}

// Registered at load, in run order: the cases that need the tables absent
// come first.
const bool registered = [] {
  // Benchmarks run in the order they are registered unless interleaving is on. These calls must
  // stay above the first kBuilt case, which leaves the tables built for the rest of the process.
  add("I420ToRGBA32", "ours_rule", Layout::kI420, Tables::kAbsent, ours_i420_to_rgba32);
  add("YUY2ToRGBA32", "ours_rule", Layout::kYuy2, Tables::kAbsent, ours_yuy2_to_rgba32);
  register_i420_to_rgba32();
  register_yuy2_to_rgba32();
  register_yuy2_to_rgb24();
  register_rgb_to_i420();
  register_bgra_converter();
  register_i420_to_nv12();
  register_yuy2_to_i420();
  register_nv12_to_bgr24();
  // The value itself means nothing: initialising the constant is what makes this function run
  // before main.
  return true;
}();

}  // namespace
