// I420 to RGBA32, AVX2: 32 pixels of two rows per step.
//
// The same exact integer arithmetic as the SSE2 kernel (see there), with
// two differences that keep it fast:
// - lanes are arranged so that no 128-bit lane ever needs data from the
//   other one except at the luma load: lane 0 holds pixels 0-3, 8-11, 16-19,
//   24-27 and lane 1 the rest, which is what the in-lane unpacks of the
//   RGBA output want;
// - the one-off cases are handled apart: red and blue from 256-bit maps of V
//   and U looked up in registers, green (which depends on U and V together)
//   only when a pixel's exact green is a whole number, which is rare.
#include <immintrin.h>

#include "convert/convert_dsp.h"
#include "convert/x86/rows_x86.h"
#include "convert/yuv_to_rgb_exceptions.h"

namespace qc {

namespace {

// Hides a constant from the optimiser, which would otherwise turn the
// multiplications by it into longer shift-and-add sequences.
inline __m256i opaque(__m256i x) {
  __asm__("" : "+x"(x));
  return x;
}

struct Constants {
  __m256i kr, kgu, kgv, kb;  // K multipliers
  __m256i cr, cgu, cgv, cb;  // C multipliers
  __m256i k1000, k164, div1000;
  __m256i c128, c1376, c20, lo8, alpha;
  __m256i chroma_words;  // 16 chroma bytes to the lane layout, as words
  __m256i chroma_masks;  // the same, each byte filling its word
  __m256i interleave;    // even/odd bytes back to pixel order within a lane
  __m256i luma_order;    // dword permutation of 32 luma bytes
};

Constants make_constants() {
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
  k.chroma_words = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,  //
                                    2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
  k.chroma_masks = _mm256_setr_epi8(0, 0, 1, 1, 4, 4, 5, 5, 8, 8, 9, 9, 12, 12, 13, 13,  //
                                    2, 2, 3, 3, 6, 6, 7, 7, 10, 10, 11, 11, 14, 14, 15, 15);
  k.interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                  0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  k.luma_order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  return k;
}

inline __m256i broadcast16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Red and blue one-off masks for a run of chroma samples: bytes 0xFF where
// the sample's bit is set in the map. 16 V samples in lane 0 look up the red
// map, 16 U samples in lane 1 the blue map.
void red_blue_deltas(const YuvExceptionTables& ex, const uint8_t* u, const uint8_t* v, uint8_t* red,
                     uint8_t* blue, int count) {
  const __m256i maps_lo =
      _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ex.red_bits)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ex.blue_bits)));
  const __m256i maps_hi =
      _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ex.red_bits + 16)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ex.blue_bits + 16)));
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i low5 = _mm256_set1_epi8(0x1F);
  const __m256i low3 = _mm256_set1_epi8(7);
  const __m256i to_lo = _mm256_set1_epi8(0x70);  // bytes 16-31 get bit 7: no match
  const __m256i to_hi = _mm256_set1_epi8(16);    // bytes 0-15 wrap to bit 7 set
  for (int i = 0; i < count; i += 16) {
    const __m256i x = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i)));
    const __m256i index = _mm256_and_si256(_mm256_srli_epi16(x, 3), low5);
    const __m256i byte =
        _mm256_or_si256(_mm256_shuffle_epi8(maps_lo, _mm256_add_epi8(index, to_lo)),
                        _mm256_shuffle_epi8(maps_hi, _mm256_sub_epi8(index, to_hi)));
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(x, low3));
    const __m256i mask = _mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), bit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + i), _mm256_castsi256_si128(mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + i), _mm256_extracti128_si256(mask, 1));
  }
}

// Green one-off masks of 16 chroma samples, in the lane layout as words.
__attribute__((noinline)) __m256i green_deltas(const Constants& k, const YuvExceptionTables& ex,
                                               const uint8_t* u, const uint8_t* v) {
  alignas(16) uint8_t g[16];
  for (int i = 0; i < 16; ++i) {
    g[i] = (ex.delta[u[i]][v[i]] & kDeltaGreen) ? 0xFF : 0;
  }
  return _mm256_shuffle_epi8(
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(g))),
      k.chroma_masks);
}

// y + K + floor((164 * y + E) / 1000) for 16 pixels.
inline __m256i channel(const Constants& k, __m256i t, __m256i y, __m256i e, __m256i kk) {
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(t, e), k.div1000), 9);
  return _mm256_add_epi16(_mm256_add_epi16(q, y), kk);
}

struct Luma {
  __m256i even, odd;    // pixel values as words
  __m256i teven, todd;  // 164 times them
};

inline Luma load_luma(const Constants& k, const uint8_t* y) {
  const __m256i yy = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), k.luma_order);
  Luma l;
  l.even = _mm256_and_si256(yy, k.lo8);
  l.odd = _mm256_srli_epi16(yy, 8);
  l.teven = _mm256_mullo_epi16(l.even, k.k164);
  l.todd = _mm256_mullo_epi16(l.odd, k.k164);
  return l;
}

inline __m256i pack(const Constants& k, __m256i even, __m256i odd) {
  return _mm256_shuffle_epi8(_mm256_packus_epi16(even, odd), k.interleave);
}

inline void store_row(const Constants& k, __m256i r, __m256i g, __m256i b, uint8_t* dst) {
  const __m256i rg_lo = _mm256_unpacklo_epi8(r, g);
  const __m256i rg_hi = _mm256_unpackhi_epi8(r, g);
  const __m256i ba_lo = _mm256_unpacklo_epi8(b, k.alpha);
  const __m256i ba_hi = _mm256_unpackhi_epi8(b, k.alpha);
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(out + 0, _mm256_unpacklo_epi16(rg_lo, ba_lo));
  _mm256_storeu_si256(out + 1, _mm256_unpackhi_epi16(rg_lo, ba_lo));
  _mm256_storeu_si256(out + 2, _mm256_unpacklo_epi16(rg_hi, ba_hi));
  _mm256_storeu_si256(out + 3, _mm256_unpackhi_epi16(rg_hi, ba_hi));
}

// 32 pixels of two rows: 16 chroma samples at u, v with their red and blue
// one-off masks at red, blue.
__attribute__((always_inline)) inline void block(const Constants& k, const YuvExceptionTables& ex,
                                                 const uint8_t* y0, const uint8_t* y1,
                                                 const uint8_t* u, const uint8_t* v,
                                                 const uint8_t* red, const uint8_t* blue,
                                                 uint8_t* dst0, uint8_t* dst1) {
  const __m256i up = _mm256_sub_epi16(_mm256_shuffle_epi8(broadcast16(u), k.chroma_words), k.c128);
  const __m256i vp = _mm256_sub_epi16(_mm256_shuffle_epi8(broadcast16(v), k.chroma_words), k.c128);
  const __m256i u4 = _mm256_slli_epi16(up, 2);
  const __m256i v4 = _mm256_slli_epi16(vp, 2);

  // Green first, for both rows: it decides whether the slow correction runs.
  const __m256i kg0 =
      _mm256_add_epi16(_mm256_mulhi_epi16(u4, k.kgu), _mm256_mulhi_epi16(v4, k.kgv));
  const __m256i cg = _mm256_add_epi16(_mm256_mullo_epi16(up, k.cgu), _mm256_mullo_epi16(vp, k.cgv));
  const __m256i eg =
      _mm256_add_epi16(_mm256_sub_epi16(cg, _mm256_mullo_epi16(kg0, k.k1000)), k.c1376);
  const __m256i kg = _mm256_sub_epi16(kg0, k.c20);
  const Luma l0 = load_luma(k, y0);
  const Luma l1 = load_luma(k, y1);
  const __m256i xe0 = _mm256_add_epi16(l0.teven, eg);
  const __m256i xo0 = _mm256_add_epi16(l0.todd, eg);
  const __m256i xe1 = _mm256_add_epi16(l1.teven, eg);
  const __m256i xo1 = _mm256_add_epi16(l1.todd, eg);
  const __m256i qe0 = _mm256_srli_epi16(_mm256_mulhi_epu16(xe0, k.div1000), 9);
  const __m256i qo0 = _mm256_srli_epi16(_mm256_mulhi_epu16(xo0, k.div1000), 9);
  const __m256i qe1 = _mm256_srli_epi16(_mm256_mulhi_epu16(xe1, k.div1000), 9);
  const __m256i qo1 = _mm256_srli_epi16(_mm256_mulhi_epu16(xo1, k.div1000), 9);
  // A whole-number green leaves no remainder.
  const __m256i he0 = _mm256_cmpeq_epi16(_mm256_mullo_epi16(qe0, k.k1000), xe0);
  const __m256i ho0 = _mm256_cmpeq_epi16(_mm256_mullo_epi16(qo0, k.k1000), xo0);
  const __m256i he1 = _mm256_cmpeq_epi16(_mm256_mullo_epi16(qe1, k.k1000), xe1);
  const __m256i ho1 = _mm256_cmpeq_epi16(_mm256_mullo_epi16(qo1, k.k1000), xo1);
  __m256i ge0 = _mm256_add_epi16(_mm256_add_epi16(qe0, l0.even), kg);
  __m256i go0 = _mm256_add_epi16(_mm256_add_epi16(qo0, l0.odd), kg);
  __m256i ge1 = _mm256_add_epi16(_mm256_add_epi16(qe1, l1.even), kg);
  __m256i go1 = _mm256_add_epi16(_mm256_add_epi16(qo1, l1.odd), kg);
  const __m256i whole = _mm256_or_si256(_mm256_or_si256(he0, ho0), _mm256_or_si256(he1, ho1));
  if (__builtin_expect(!_mm256_testz_si256(whole, whole), 0)) {
    // Where the chroma's green is one off, the whole number itself drops by
    // one (masks are -1); other pixels of that chroma are not whole numbers.
    const __m256i dg = green_deltas(k, ex, u, v);
    ge0 = _mm256_add_epi16(ge0, _mm256_and_si256(he0, dg));
    go0 = _mm256_add_epi16(go0, _mm256_and_si256(ho0, dg));
    ge1 = _mm256_add_epi16(ge1, _mm256_and_si256(he1, dg));
    go1 = _mm256_add_epi16(go1, _mm256_and_si256(ho1, dg));
  }
  const __m256i g0 = pack(k, ge0, go0);
  const __m256i g1 = pack(k, ge1, go1);

  const __m256i dr = _mm256_shuffle_epi8(broadcast16(red), k.chroma_masks);
  const __m256i db = _mm256_shuffle_epi8(broadcast16(blue), k.chroma_masks);
  const __m256i kr0 = _mm256_mulhi_epi16(v4, k.kr);
  const __m256i kb0 = _mm256_mulhi_epi16(_mm256_slli_epi16(up, 3), k.kb);
  const __m256i er = _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_mullo_epi16(vp, k.cr), _mm256_mullo_epi16(kr0, k.k1000)),
      _mm256_add_epi16(dr, k.c1376));
  const __m256i eb = _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_mullo_epi16(up, k.cb), _mm256_mullo_epi16(kb0, k.k1000)),
      _mm256_add_epi16(db, k.c1376));
  const __m256i kr = _mm256_sub_epi16(kr0, k.c20);
  const __m256i kb = _mm256_sub_epi16(kb0, k.c20);
  store_row(k, pack(k, channel(k, l0.teven, l0.even, er, kr), channel(k, l0.todd, l0.odd, er, kr)),
            g0, pack(k, channel(k, l0.teven, l0.even, eb, kb), channel(k, l0.todd, l0.odd, eb, kb)),
            dst0);
  store_row(k, pack(k, channel(k, l1.teven, l1.even, er, kr), channel(k, l1.todd, l1.odd, er, kr)),
            g1, pack(k, channel(k, l1.teven, l1.even, eb, kb), channel(k, l1.todd, l1.odd, eb, kb)),
            dst1);
}

}  // namespace

void i420_to_rgba32_rows_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width) {
  const YuvExceptionTables& ex = yuv_exception_tables();
  const Constants k = make_constants();
  constexpr int kChunk = 1024;  // chroma samples per pass over the one-off maps
  alignas(32) uint8_t red[kChunk];
  alignas(32) uint8_t blue[kChunk];
  const int blocks = width / 32;
  for (int first = 0; first < blocks; first += kChunk / 16) {
    const int last = first + kChunk / 16 < blocks ? first + kChunk / 16 : blocks;
    red_blue_deltas(ex, u + 16 * first, v + 16 * first, red, blue, 16 * (last - first));
    for (int b = first; b < last; ++b) {
      const int i = 16 * (b - first);
      block(k, ex, y0 + 32 * b, y1 + 32 * b, u + 16 * b, v + 16 * b, red + i, blue + i,
            dst0 + 128 * b, dst1 + 128 * b);
    }
  }
  const int x = 32 * blocks;
  if (x < width) {
    i420_to_rgba32_rows_c(y0 + x, y1 + x, u + x / 2, v + x / 2, dst0 + 4 * x, dst1 + 4 * x,
                          width - x);
  }
}

}  // namespace qc
