// YUV to R-first RGB with AVX2: I420 row pairs and YUY2 rows, 32 pixels a
// step, the same bytes as the C kernels (the double colour rule) for every
// input.
//
// Each channel is floor((1164 * (Y - 16) + C) / 1000) computed exactly in
// 16-bit lanes (see yuv_to_rgb_exceptions.h for C and the one-off cases):
//   1164 * (Y - 16) + C = 1000 * (Y + K) + (164 * Y + E)
// with per-chroma K and E chosen so that E stays in [1376, 3367]; then
// 164 * Y + E < 45200, and its quotient by 1000 is (x * 33555) >> 25.
//
// Layout: luma is split into even and odd pixels, which line up one to one
// with the chroma samples, and 128-bit lane 0 holds pixels 0-3, 8-11, 16-19
// and 24-27 of the step, lane 1 the others. The only lane crossing is then
// at the load; the in-lane unpacks of the output come out in memory order.
//
// The one-off cases: red and blue from 256-bit maps of V and U looked up in
// registers; green (which depends on U and V together) only when a pixel's
// exact green is a whole number, which is rare.
#include <immintrin.h>

#include <cstdint>

#include "convert/convert_dsp.h"
#include "convert/x86/rows_x86.h"
#include "convert/yuv_to_rgb_exceptions.h"
#include "convert/yuy2_rows.h"

namespace qc {

namespace {

// Hides a constant from the optimiser, which would otherwise turn the
// multiplications by it into longer shift-and-add sequences or rebuild it
// inside the loop.
inline __m256i opaque(__m256i x) {
  __asm__("" : "+x"(x));
  return x;
}

struct Constants {
  __m256i kr, kgu, kgv, kb;  // K multipliers
  __m256i cr, cgu, cgv, cb;  // C multipliers
  __m256i k1000, k164, div1000;
  __m256i c128, c1376, c20, lo8, alpha;
  __m256i interleave;  // even/odd bytes back to pixel order within a lane
};

__attribute__((always_inline)) inline Constants make_constants() {
  Constants k;
  k.kr = opaque(_mm256_set1_epi16(26149));
  k.kgu = opaque(_mm256_set1_epi16(-6406));
  k.kgv = opaque(_mm256_set1_epi16(-13320));
  k.kb = opaque(_mm256_set1_epi16(16531));
  k.cr = opaque(_mm256_set1_epi16(1596));
  k.cgu = opaque(_mm256_set1_epi16(-391));
  k.cgv = opaque(_mm256_set1_epi16(-813));
  k.cb = opaque(_mm256_set1_epi16(2018));
  k.k1000 = opaque(_mm256_set1_epi16(1000));
  k.k164 = opaque(_mm256_set1_epi16(164));
  k.div1000 = opaque(_mm256_set1_epi16(static_cast<short>(33555)));
  k.c128 = opaque(_mm256_set1_epi16(128));
  k.c1376 = opaque(_mm256_set1_epi16(1376));
  k.c20 = opaque(_mm256_set1_epi16(20));
  k.lo8 = opaque(_mm256_set1_epi16(0xFF));
  k.alpha = opaque(_mm256_set1_epi8(static_cast<char>(0xFF)));
  k.interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                  0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  return k;
}

// 16 chroma samples in memory order to the lane layout, as words (zero
// extended) or as masks (each byte filling its word).
inline __m256i chroma_words_order() {
  return _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,  //
                          2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
}
inline __m256i chroma_masks_order() {
  return _mm256_setr_epi8(0, 0, 1, 1, 4, 4, 5, 5, 8, 8, 9, 9, 12, 12, 13, 13,  //
                          2, 2, 3, 3, 6, 6, 7, 7, 10, 10, 11, 11, 14, 14, 15, 15);
}
// The same for the mirrored layout, whose lanes are swapped.
inline __m256i chroma_masks_order_mirrored() {
  return _mm256_setr_epi8(2, 2, 3, 3, 6, 6, 7, 7, 10, 10, 11, 11, 14, 14, 15, 15,  //
                          0, 0, 1, 1, 4, 4, 5, 5, 8, 8, 9, 9, 12, 12, 13, 13);
}

inline __m256i broadcast16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Bytes of x: 0xFF where the bit for the byte's value is set in the 256-bit
// map (maps_lo holds bytes 0-15 of each lane's map, maps_hi bytes 16-31).
inline __m256i map_lookup(__m256i x, __m256i maps_lo, __m256i maps_hi) {
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i index = _mm256_and_si256(_mm256_srli_epi16(x, 3), _mm256_set1_epi8(0x1F));
  // Indexes 16-31 get bit 7 in the first lookup and 0-15 wrap to it in the
  // second, so each byte is found in exactly one of the two.
  const __m256i byte =
      _mm256_or_si256(_mm256_shuffle_epi8(maps_lo, _mm256_add_epi8(index, _mm256_set1_epi8(0x70))),
                      _mm256_shuffle_epi8(maps_hi, _mm256_sub_epi8(index, _mm256_set1_epi8(16))));
  const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(x, _mm256_set1_epi8(7)));
  return _mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), bit);
}

// The red map in lane 0 and the blue map in lane 1.
struct RedBlueMaps {
  __m256i lo, hi;
};

RedBlueMaps red_blue_maps(const YuvExceptionTables& ex) {
  const auto load = [](const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  return {_mm256_setr_m128i(load(ex.red_bits), load(ex.blue_bits)),
          _mm256_setr_m128i(load(ex.red_bits + 16), load(ex.blue_bits + 16))};
}

// Red and blue one-off masks of a run of chroma samples in memory order.
void red_blue_deltas(const RedBlueMaps& maps, const uint8_t* u, const uint8_t* v, uint8_t* red,
                     uint8_t* blue, int count) {
  for (int i = 0; i < count; i += 16) {
    const __m256i x = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i)));
    const __m256i mask = map_lookup(x, maps.lo, maps.hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + i), _mm256_castsi256_si128(mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + i), _mm256_extracti128_si256(mask, 1));
  }
}

// Green one-off masks of 16 chroma samples (u[i * stride], v[i * stride]) in
// the layout given by `order`. Inlined: a call would spill the loop's
// constants around it.
__attribute__((always_inline)) inline __m256i green_deltas(const YuvExceptionTables& ex,
                                                           const uint8_t* u, const uint8_t* v,
                                                           int stride, __m256i order) {
  alignas(16) uint8_t g[16];
  for (int i = 0; i < 16; ++i) {
    g[i] = (ex.delta[u[i * stride]][v[i * stride]] & kDeltaGreen) ? 0xFF : 0;
  }
  return _mm256_shuffle_epi8(
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(g))), order);
}

// The chroma terms of one channel for 16 samples.
struct Terms {
  __m256i e;  // E
  __m256i k;  // K - 20
};

// Chroma samples as words in the lane layout, minus 128.
struct Chroma {
  __m256i u, v;
};

inline Chroma chroma(const Constants& k, __m256i u, __m256i v) {
  return {_mm256_sub_epi16(u, k.c128), _mm256_sub_epi16(v, k.c128)};
}

// K is C / 1000 to within a few units, from the high half of a product;
// E = C - 1000 * K + 1376 - delta is exact although C itself overflows 16
// bits, because E fits and the arithmetic wraps modulo 2^16. The one-off
// masks are -1 where delta is 1.
inline Terms green_terms(const Constants& k, const Chroma& c) {
  const __m256i kg = _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(c.u, 2), k.kgu),
                                      _mm256_mulhi_epi16(_mm256_slli_epi16(c.v, 2), k.kgv));
  const __m256i cg =
      _mm256_add_epi16(_mm256_mullo_epi16(c.u, k.cgu), _mm256_mullo_epi16(c.v, k.cgv));
  return {_mm256_add_epi16(_mm256_sub_epi16(cg, _mm256_mullo_epi16(kg, k.k1000)), k.c1376),
          _mm256_sub_epi16(kg, k.c20)};
}

inline Terms red_terms(const Constants& k, const Chroma& c, __m256i delta) {
  const __m256i kr = _mm256_mulhi_epi16(_mm256_slli_epi16(c.v, 2), k.kr);
  return {_mm256_add_epi16(
              _mm256_sub_epi16(_mm256_mullo_epi16(c.v, k.cr), _mm256_mullo_epi16(kr, k.k1000)),
              _mm256_add_epi16(delta, k.c1376)),
          _mm256_sub_epi16(kr, k.c20)};
}

inline Terms blue_terms(const Constants& k, const Chroma& c, __m256i delta) {
  const __m256i kb = _mm256_mulhi_epi16(_mm256_slli_epi16(c.u, 3), k.kb);
  return {_mm256_add_epi16(
              _mm256_sub_epi16(_mm256_mullo_epi16(c.u, k.cb), _mm256_mullo_epi16(kb, k.k1000)),
              _mm256_add_epi16(delta, k.c1376)),
          _mm256_sub_epi16(kb, k.c20)};
}

// 32 pixels of luma as even and odd words.
struct Luma {
  __m256i even, odd;    // pixel values
  __m256i teven, todd;  // 164 times them
};

inline Luma luma_terms(const Constants& k, __m256i even, __m256i odd) {
  return {even, odd, _mm256_mullo_epi16(even, k.k164), _mm256_mullo_epi16(odd, k.k164)};
}

// y + K + floor((164 * y + E) / 1000) for 16 pixels.
inline __m256i channel(const Constants& k, __m256i t, __m256i y, __m256i e, __m256i kk) {
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(t, e), k.div1000), 9);
  return _mm256_add_epi16(_mm256_add_epi16(q, y), kk);
}

// Even and odd words of one channel, clamped, to bytes in lane pixel order.
inline __m256i pack(const Constants& k, __m256i even, __m256i odd) {
  return _mm256_shuffle_epi8(_mm256_packus_epi16(even, odd), k.interleave);
}

struct RgbBytes {
  __m256i r, g, b;
};

// Green of 32 pixels: y + K + floor((164 * y + E) / 1000), and -1 where
// the exact green is a whole number (no remainder), the only pixels the
// green one-off can apply to.
struct Green {
  __m256i even, odd;
  __m256i whole_even, whole_odd;
};

inline Green green(const Constants& k, const Terms& g, const Luma& l) {
  const __m256i xe = _mm256_add_epi16(l.teven, g.e);
  const __m256i xo = _mm256_add_epi16(l.todd, g.e);
  const __m256i qe = _mm256_srli_epi16(_mm256_mulhi_epu16(xe, k.div1000), 9);
  const __m256i qo = _mm256_srli_epi16(_mm256_mulhi_epu16(xo, k.div1000), 9);
  return {_mm256_add_epi16(_mm256_add_epi16(qe, l.even), g.k),
          _mm256_add_epi16(_mm256_add_epi16(qo, l.odd), g.k),
          _mm256_cmpeq_epi16(_mm256_mullo_epi16(qe, k.k1000), xe),
          _mm256_cmpeq_epi16(_mm256_mullo_epi16(qo, k.k1000), xo)};
}

inline __m256i whole_any(const Green& g) {
  return _mm256_or_si256(g.whole_even, g.whole_odd);
}

// Where the chroma's green is one off the whole number drops by one (the
// masks are -1); the chroma's other pixels are no whole numbers.
inline __m256i green_bytes(const Constants& k, const Green& g, __m256i deltas) {
  return pack(k, _mm256_add_epi16(g.even, _mm256_and_si256(g.whole_even, deltas)),
              _mm256_add_epi16(g.odd, _mm256_and_si256(g.whole_odd, deltas)));
}

inline __m256i channel_bytes(const Constants& k, const Terms& t, const Luma& l) {
  return pack(k, channel(k, l.teven, l.even, t.e, t.k), channel(k, l.todd, l.odd, t.e, t.k));
}

// R, G, B bytes to 8 RGBA pixels per vector: v0..v3 hold pixels 0-7, 8-15,
// 16-23 and 24-31 of the step (in the mirrored layout: those pixels with
// their lanes swapped). Named members, not an array: an array of vectors
// makes the compiler copy it through the stack.
struct Rgba4 {
  __m256i v0, v1, v2, v3;
};

inline Rgba4 rgba(const Constants& k, const RgbBytes& p) {
  const __m256i rg_lo = _mm256_unpacklo_epi8(p.r, p.g);
  const __m256i rg_hi = _mm256_unpackhi_epi8(p.r, p.g);
  const __m256i ba_lo = _mm256_unpacklo_epi8(p.b, k.alpha);
  const __m256i ba_hi = _mm256_unpackhi_epi8(p.b, k.alpha);
  return {_mm256_unpacklo_epi16(rg_lo, ba_lo), _mm256_unpackhi_epi16(rg_lo, ba_lo),
          _mm256_unpacklo_epi16(rg_hi, ba_hi), _mm256_unpackhi_epi16(rg_hi, ba_hi)};
}

inline void store32(uint8_t* dst, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
}

inline void store_rgba(const Rgba4& px, uint8_t* dst) {
  store32(dst, px.v0);
  store32(dst + 32, px.v1);
  store32(dst + 64, px.v2);
  store32(dst + 96, px.v3);
}

// The mirrored layout has lane 0 holding pixels 4-7, 12-15, ... so each
// vector is reversed within its lanes alone; dst is the step's mirrored
// position (the column of its last pixel).
inline void store_rgba_mirrored(const Rgba4& px, uint8_t* dst) {
  store32(dst + 96, _mm256_shuffle_epi32(px.v0, 0x1B));
  store32(dst + 64, _mm256_shuffle_epi32(px.v1, 0x1B));
  store32(dst + 32, _mm256_shuffle_epi32(px.v2, 0x1B));
  store32(dst, _mm256_shuffle_epi32(px.v3, 0x1B));
}

// 8 RGBA pixels to 24 bytes of R, G, B at the start of the vector: alpha
// dropped within each lane, then the two lanes' 12 bytes joined.
inline __m256i drop_alpha(__m256i v) {
  const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, drop), join);
}

// 96 bytes; each store's last 8 bytes are overwritten by the next, and the
// last 24 bytes are stored exactly.
inline void store_rgb24(const Rgba4& px, uint8_t* dst) {
  store32(dst, drop_alpha(px.v0));
  store32(dst + 24, drop_alpha(px.v1));
  store32(dst + 48, drop_alpha(px.v2));
  const __m256i last = drop_alpha(px.v3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 72), _mm256_castsi256_si128(last));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 88), _mm256_extracti128_si256(last, 1));
}

// ---- I420 -------------------------------------------------------------------

inline Luma load_i420_luma(const Constants& k, const uint8_t* y) {
  const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i yy =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), order);
  return luma_terms(k, _mm256_and_si256(yy, k.lo8), _mm256_srli_epi16(yy, 8));
}

// ---- YUY2 -------------------------------------------------------------------

// 32 pixels of YUY2 (64 bytes): luma words and the chroma samples as words.
struct Yuy2Step {
  Luma luma;
  __m256i u, v;
};

// kLanes is the qword order of the loads: 0xD8 for the normal layout, 0x8D
// for the mirrored one.
template <int kLanes>
inline Yuy2Step load_yuy2(const Constants& k, const uint8_t* src, bool v_first) {
  const __m256i a =
      _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), kLanes);
  const __m256i b = _mm256_permute4x64_epi64(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32)), kLanes);
  // Within each lane: 8 luma bytes, then 8 chroma bytes (each pair's first
  // and second chroma byte in turn).
  const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,  //
                                         0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m256i sa = _mm256_shuffle_epi8(a, split);
  const __m256i sb = _mm256_shuffle_epi8(b, split);
  const __m256i y = _mm256_unpacklo_epi64(sa, sb);
  const __m256i c = _mm256_unpackhi_epi64(sa, sb);
  const __m256i first = _mm256_and_si256(c, k.lo8);
  const __m256i second = _mm256_srli_epi16(c, 8);
  Yuy2Step s;
  s.luma = luma_terms(k, _mm256_and_si256(y, k.lo8), _mm256_srli_epi16(y, 8));
  s.u = v_first ? second : first;
  s.v = v_first ? first : second;
  return s;
}

// Red and blue one-off masks of chroma words in the lane layout.
inline void yuy2_red_blue(const RedBlueMaps& maps, __m256i u, __m256i v, __m256i* dr, __m256i* db) {
  // V bytes of both lanes to lane 0, U bytes to lane 1, as the maps want.
  const __m256i x = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, u), 0xD8);
  const __m256i mask = map_lookup(x, maps.lo, maps.hi);
  // Back to words: lane 0 of the result from bytes 0-7, lane 1 from 8-15.
  const __m256i widen =
      _mm256_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,  //
                       8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  *dr = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(mask, 0x44), widen);
  *db = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(mask, 0xEE), widen);
}

enum class Yuy2Out { kRgba32, kRgba32Mirrored, kRgb24 };

template <Yuy2Out kOut>
void yuy2_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  constexpr bool kMirror = kOut == Yuy2Out::kRgba32Mirrored;
  const YuvExceptionTables& ex = yuv_exception_tables();
  const Constants k = make_constants();
  const RedBlueMaps maps = red_blue_maps(ex);
  const bool v_first = order == ChromaOrder::kVFirst;
  const __m256i green_order = kMirror ? chroma_masks_order_mirrored() : chroma_masks_order();
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const uint8_t* s = src + 2 * x;
    const Yuy2Step step = load_yuy2<(kMirror ? 0x8D : 0xD8)>(k, s, v_first);
    const Chroma c = chroma(k, step.u, step.v);
    const Green g = green(k, green_terms(k, c), step.luma);
    __m256i deltas = _mm256_setzero_si256();
    const __m256i whole = whole_any(g);
    if (__builtin_expect(!_mm256_testz_si256(whole, whole), 0)) {
      deltas = green_deltas(ex, v_first ? s + 3 : s + 1, v_first ? s + 1 : s + 3, 4, green_order);
    }
    __m256i dr, db;
    yuy2_red_blue(maps, step.u, step.v, &dr, &db);
    const Rgba4 px =
        rgba(k, {channel_bytes(k, red_terms(k, c, dr), step.luma), green_bytes(k, g, deltas),
                 channel_bytes(k, blue_terms(k, c, db), step.luma)});
    if constexpr (kOut == Yuy2Out::kRgba32) {
      store_rgba(px, dst + 4 * x);
    } else if constexpr (kMirror) {
      store_rgba_mirrored(px, dst + 4 * (width - x - 32));
    } else {
      store_rgb24(px, dst + 3 * x);
    }
  }
  if (x == width) return;
  const uint8_t* s = src + 2 * x;
  if constexpr (kOut == Yuy2Out::kRgba32) {
    yuy2_to_rgba32_row(s, dst + 4 * x, width - x, order);
  } else if constexpr (kMirror) {
    // The remaining source columns land at the start of the row.
    yuy2_to_rgba32_row_mirrored(s, dst, width - x, order);
  } else {
    yuy2_to_rgb24_row(s, dst + 3 * x, width - x, order);
  }
}

template <bool kStream>
inline void store_rgba_rows(const Rgba4& px, uint8_t* dst) {
  if constexpr (kStream) {
    // Non-temporal: a picture larger than the cache would only evict the
    // source on its way to memory. dst is 16-byte aligned here.
    const auto stream = [](uint8_t* d, __m256i v) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(v));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(v, 1));
    };
    stream(dst, px.v0);
    stream(dst + 32, px.v1);
    stream(dst + 64, px.v2);
    stream(dst + 96, px.v3);
  } else {
    store_rgba(px, dst);
  }
}

template <bool kStream>
void i420_rows(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
               uint8_t* dst0, uint8_t* dst1, int width) {
  const YuvExceptionTables& ex = yuv_exception_tables();
  const Constants k = make_constants();
  const RedBlueMaps maps = red_blue_maps(ex);
  const __m256i words = chroma_words_order();
  const __m256i masks = chroma_masks_order();
  constexpr int kChunk = 1024;  // chroma samples per pass over the one-off maps
  alignas(16) uint8_t red[kChunk];
  alignas(16) uint8_t blue[kChunk];
  const int blocks = width / 32;
  for (int first = 0; first < blocks; first += kChunk / 16) {
    const int last = first + kChunk / 16 < blocks ? first + kChunk / 16 : blocks;
    red_blue_deltas(maps, u + 16 * first, v + 16 * first, red, blue, 16 * (last - first));
    for (int b = first; b < last; ++b) {
      const uint8_t* cu = u + 16 * b;
      const uint8_t* cv = v + 16 * b;
      const int i = 16 * (b - first);
      const Chroma c = chroma(k, _mm256_shuffle_epi8(broadcast16(cu), words),
                              _mm256_shuffle_epi8(broadcast16(cv), words));
      // Green for both rows first, so that one test covers both.
      const Terms gt = green_terms(k, c);
      // Two luma rows, two chroma rows and two output rows are more streams
      // than the hardware prefetcher keeps ahead of at 1080p.
      _mm_prefetch(reinterpret_cast<const char*>(y0 + 32 * b + 1024), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(y1 + 32 * b + 1024), _MM_HINT_T0);
      const Luma l0 = load_i420_luma(k, y0 + 32 * b);
      const Luma l1 = load_i420_luma(k, y1 + 32 * b);
      const Green g0 = green(k, gt, l0);
      const Green g1 = green(k, gt, l1);
      __m256i deltas = _mm256_setzero_si256();
      const __m256i whole = _mm256_or_si256(whole_any(g0), whole_any(g1));
      if (__builtin_expect(!_mm256_testz_si256(whole, whole), 0)) {
        deltas = green_deltas(ex, cu, cv, 1, masks);
      }
      const __m256i gb0 = green_bytes(k, g0, deltas);
      const __m256i gb1 = green_bytes(k, g1, deltas);
      const Terms rt = red_terms(k, c, _mm256_shuffle_epi8(broadcast16(red + i), masks));
      const Terms bt = blue_terms(k, c, _mm256_shuffle_epi8(broadcast16(blue + i), masks));
      const RgbBytes p0{channel_bytes(k, rt, l0), gb0, channel_bytes(k, bt, l0)};
      const RgbBytes p1{channel_bytes(k, rt, l1), gb1, channel_bytes(k, bt, l1)};
      store_rgba_rows<kStream>(rgba(k, p0), dst0 + 128 * b);
      store_rgba_rows<kStream>(rgba(k, p1), dst1 + 128 * b);
    }
  }
  const int x = 32 * blocks;
  if (x < width) {
    i420_to_rgba32_rows_c(y0 + x, y1 + x, u + x / 2, v + x / 2, dst0 + 4 * x, dst1 + 4 * x,
                          width - x);
  }
  if constexpr (kStream) _mm_sfence();  // the stores are seen before the call returns
}

}  // namespace

void i420_to_rgba32_rows_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width) {
  i420_rows<false>(y0, y1, u, v, dst0, dst1, width);
}

void i420_to_rgba32_rows_streaming_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                        const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width) {
  if (((reinterpret_cast<uintptr_t>(dst0) | reinterpret_cast<uintptr_t>(dst1)) & 15) != 0) {
    i420_rows<false>(y0, y1, u, v, dst0, dst1, width);
  } else {
    i420_rows<true>(y0, y1, u, v, dst0, dst1, width);
  }
}

void yuy2_to_rgba32_row_avx2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_row<Yuy2Out::kRgba32>(src, dst, width, order);
}

void yuy2_to_rgba32_row_mirrored_avx2(const uint8_t* src, uint8_t* dst, int width,
                                      ChromaOrder order) {
  yuy2_row<Yuy2Out::kRgba32Mirrored>(src, dst, width, order);
}

void yuy2_to_rgb24_row_avx2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_row<Yuy2Out::kRgb24>(src, dst, width, order);
}

}  // namespace qc
