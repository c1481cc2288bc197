// YUV to R-first RGB with SSE2: I420 row pairs and YUY2 rows, 16 pixels a
// step, the same bytes as the C kernels (the double colour rule).
//
// Each channel is floor((1164 * (Y - 16) + C) / 1000) computed exactly in
// 16-bit lanes (see yuv_to_rgb_exceptions.h for C and the one-off cases):
//   1164 * (Y - 16) + C = 1000 * (Y + K) + (164 * Y + E)
// with per-chroma K and E chosen so that E stays in [1376, 3367]; then
// 164 * Y + E < 45200 and its quotient by 1000 is (x * 33555) >> 25.
// The chroma terms come per chroma sample; luma is split into even and odd
// pixels, which line up one to one with the chroma samples.
#include <emmintrin.h>

#include "convert/convert_dsp.h"
#include "convert/x86/rows_x86.h"
#include "convert/yuv_to_rgb_exceptions.h"
#include "convert/yuy2_rows.h"

namespace qc {

namespace {

struct Chroma {
  __m128i kr, kg, kb;  // K - 20 per channel
  __m128i er, eg, eb;  // E per channel
};

// u, v: 8 samples as 16-bit words; d: their delta bits as 16-bit words.
inline Chroma chroma_terms(__m128i u, __m128i v, __m128i d) {
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i k1000 = _mm_set1_epi16(1000);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i c1376 = _mm_set1_epi16(1376);
  const __m128i c20 = _mm_set1_epi16(20);
  const __m128i up = _mm_sub_epi16(u, c128);
  const __m128i vp = _mm_sub_epi16(v, c128);
  const __m128i u4 = _mm_slli_epi16(up, 2);
  const __m128i v4 = _mm_slli_epi16(vp, 2);
  // K: C / 1000 to within a few units, from the high half of a product.
  const __m128i kr = _mm_mulhi_epi16(v4, _mm_set1_epi16(26149));
  const __m128i kg = _mm_add_epi16(_mm_mulhi_epi16(u4, _mm_set1_epi16(-6406)),
                                   _mm_mulhi_epi16(v4, _mm_set1_epi16(-13320)));
  const __m128i kb = _mm_mulhi_epi16(_mm_slli_epi16(up, 3), _mm_set1_epi16(16531));
  // E = C - 1000 * K + 1376 - delta; exact although C itself overflows 16
  // bits, because E fits and the arithmetic wraps modulo 2^16.
  const __m128i cr = _mm_mullo_epi16(vp, _mm_set1_epi16(1596));
  const __m128i cg = _mm_add_epi16(_mm_mullo_epi16(up, _mm_set1_epi16(-391)),
                                   _mm_mullo_epi16(vp, _mm_set1_epi16(-813)));
  const __m128i cb = _mm_mullo_epi16(up, _mm_set1_epi16(2018));
  const __m128i dr = _mm_and_si128(d, one);
  const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 1), one);
  const __m128i db = _mm_srli_epi16(d, 2);
  Chroma c;
  c.er = _mm_sub_epi16(_mm_sub_epi16(cr, _mm_mullo_epi16(kr, k1000)), _mm_sub_epi16(dr, c1376));
  c.eg = _mm_sub_epi16(_mm_sub_epi16(cg, _mm_mullo_epi16(kg, k1000)), _mm_sub_epi16(dg, c1376));
  c.eb = _mm_sub_epi16(_mm_sub_epi16(cb, _mm_mullo_epi16(kb, k1000)), _mm_sub_epi16(db, c1376));
  c.kr = _mm_sub_epi16(kr, c20);
  c.kg = _mm_sub_epi16(kg, c20);
  c.kb = _mm_sub_epi16(kb, c20);
  return c;
}

// One channel of 8 pixels: y + K + floor((164 * y + E) / 1000).
inline __m128i channel(__m128i t, __m128i y, __m128i e, __m128i k) {
  const __m128i q = _mm_srli_epi16(
      _mm_mulhi_epu16(_mm_add_epi16(t, e), _mm_set1_epi16(static_cast<short>(33555))), 9);
  return _mm_add_epi16(_mm_add_epi16(q, y), k);
}

// Even and odd pixels of one channel, clamped, back in pixel order.
inline __m128i merge(__m128i even, __m128i odd) {
  const __m128i p = _mm_packus_epi16(even, odd);
  return _mm_unpacklo_epi8(p, _mm_srli_si128(p, 8));
}

// 16 pixels as even and odd luma words, to 4 vectors of 4 RGBA pixels.
// Named members, not an array: an array of vectors makes the compiler copy
// it through the stack.
struct Rgba4 {
  __m128i v0, v1, v2, v3;
};

inline Rgba4 rgba(const Chroma& c, __m128i ye, __m128i yo) {
  const __m128i k164 = _mm_set1_epi16(164);
  const __m128i te = _mm_mullo_epi16(ye, k164);
  const __m128i to = _mm_mullo_epi16(yo, k164);
  const __m128i r = merge(channel(te, ye, c.er, c.kr), channel(to, yo, c.er, c.kr));
  const __m128i g = merge(channel(te, ye, c.eg, c.kg), channel(to, yo, c.eg, c.kg));
  const __m128i b = merge(channel(te, ye, c.eb, c.kb), channel(to, yo, c.eb, c.kb));
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i rg_lo = _mm_unpacklo_epi8(r, g);
  const __m128i rg_hi = _mm_unpackhi_epi8(r, g);
  const __m128i ba_lo = _mm_unpacklo_epi8(b, alpha);
  const __m128i ba_hi = _mm_unpackhi_epi8(b, alpha);
  return {_mm_unpacklo_epi16(rg_lo, ba_lo), _mm_unpackhi_epi16(rg_lo, ba_lo),
          _mm_unpacklo_epi16(rg_hi, ba_hi), _mm_unpackhi_epi16(rg_hi, ba_hi)};
}

inline void store16(uint8_t* dst, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

inline void store_rgba(const Rgba4& px, uint8_t* dst) {
  store16(dst, px.v0);
  store16(dst + 16, px.v1);
  store16(dst + 32, px.v2);
  store16(dst + 48, px.v3);
}

// dst is the step's mirrored position (its last pixel's column).
inline void store_rgba_mirrored(const Rgba4& px, uint8_t* dst) {
  store16(dst + 48, _mm_shuffle_epi32(px.v0, 0x1B));
  store16(dst + 32, _mm_shuffle_epi32(px.v1, 0x1B));
  store16(dst + 16, _mm_shuffle_epi32(px.v2, 0x1B));
  store16(dst, _mm_shuffle_epi32(px.v3, 0x1B));
}

// Without byte shuffles, alpha is dropped by copying 3 of every 4 bytes.
inline void store_rgb24(const Rgba4& px, uint8_t* dst) {
  alignas(16) uint8_t buffer[64];
  store_rgba(px, buffer);
  for (int i = 0; i < 16; ++i) {
    dst[3 * i] = buffer[4 * i];
    dst[3 * i + 1] = buffer[4 * i + 1];
    dst[3 * i + 2] = buffer[4 * i + 2];
  }
}

inline void i420_row(const Chroma& c, const uint8_t* y, uint8_t* dst) {
  const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  store_rgba(rgba(c, _mm_and_si128(yy, _mm_set1_epi16(0xFF)), _mm_srli_epi16(yy, 8)), dst);
}

enum class Yuy2Out { kRgba32, kRgba32Mirrored, kRgb24 };

template <Yuy2Out kOut>
void yuy2_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  const YuvExceptionTables& ex = yuv_exception_tables();
  const bool v_first = order == ChromaOrder::kVFirst;
  const int u_at = v_first ? 3 : 1;
  const int v_at = 4 - u_at;
  const __m128i low = _mm_set1_epi32(0xFF);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* s = src + 2 * x;
    // Pair dwords Y0, C0, Y1, C1: each byte to its own word, pairs in order.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const auto byte = [&](int i) {
      return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8 * i), low),
                             _mm_and_si128(_mm_srli_epi32(b, 8 * i), low));
    };
    uint64_t deltas = 0;
    for (int m = 0; m < 8; ++m) {
      deltas |= static_cast<uint64_t>(ex.delta[s[4 * m + u_at]][s[4 * m + v_at]]) << (8 * m);
    }
    const Chroma c = chroma_terms(
        byte(u_at), byte(v_at),
        _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(deltas)), _mm_setzero_si128()));
    const Rgba4 px = rgba(c, byte(0), byte(2));
    if constexpr (kOut == Yuy2Out::kRgba32) {
      store_rgba(px, dst + 4 * x);
    } else if constexpr (kOut == Yuy2Out::kRgba32Mirrored) {
      store_rgba_mirrored(px, dst + 4 * (width - x - 16));
    } else {
      store_rgb24(px, dst + 3 * x);
    }
  }
  if (x == width) return;
  const uint8_t* s = src + 2 * x;
  if constexpr (kOut == Yuy2Out::kRgba32) {
    yuy2_to_rgba32_row(s, dst + 4 * x, width - x, order);
  } else if constexpr (kOut == Yuy2Out::kRgba32Mirrored) {
    // The remaining source columns land at the start of the row.
    yuy2_to_rgba32_row_mirrored(s, dst, width - x, order);
  } else {
    yuy2_to_rgb24_row(s, dst + 3 * x, width - x, order);
  }
}

}  // namespace

void i420_to_rgba32_rows_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width) {
  const YuvExceptionTables& ex = yuv_exception_tables();
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* cu = u + x / 2;
    const uint8_t* cv = v + x / 2;
    uint64_t deltas = 0;
    for (int i = 0; i < 8; ++i) deltas |= static_cast<uint64_t>(ex.delta[cu[i]][cv[i]]) << (8 * i);
    const Chroma c =
        chroma_terms(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cu)), zero),
                     _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cv)), zero),
                     _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(deltas)), zero));
    i420_row(c, y0 + x, dst0 + 4 * x);
    i420_row(c, y1 + x, dst1 + 4 * x);
  }
  if (x < width) {
    i420_to_rgba32_rows_c(y0 + x, y1 + x, u + x / 2, v + x / 2, dst0 + 4 * x, dst1 + 4 * x,
                          width - x);
  }
}

void yuy2_to_rgba32_row_sse2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_row<Yuy2Out::kRgba32>(src, dst, width, order);
}

void yuy2_to_rgba32_row_mirrored_sse2(const uint8_t* src, uint8_t* dst, int width,
                                      ChromaOrder order) {
  yuy2_row<Yuy2Out::kRgba32Mirrored>(src, dst, width, order);
}

void yuy2_to_rgb24_row_sse2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_row<Yuy2Out::kRgb24>(src, dst, width, order);
}

}  // namespace qc
