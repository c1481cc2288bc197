// Packed YUY2 to RGB24/RGBA32 and I420, and the planar 4:2:2 reduction.
#include <gtest/gtest.h>

#include <vector>

#include "convert/i422_to_i420.h"
#include "convert/yuv_to_rgb_tables.h"
#include "quelmo_codecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both converters get the same frame, and the RGBA32 expectation is derived from the RGB24 one, so
// they must agree on colour and differ only by the opaque alpha byte.
TEST(ConvertYUY2, KnownPairs) {
  struct Case {
    const char* what;
    Bytes pair;
    bool swap;
    Bytes rgb24;
  };
  // The pair 81, 90, 81, 240 normally reads as U = 90, V = 240. Swapped, it has no well-known
  // colour to write down, so the rule supplies the expected value.
  const qc::Rgb swapped = qc::yuv_to_rgb_by_rule(81, 240, 90);
  const Case cases[] = {
      {"black and white", {16, 128, 235, 128}, false, {0, 0, 0, 254, 254, 254}},
      {"two red pixels", {81, 90, 81, 240}, false, {254, 0, 0, 254, 0, 0}},
      {"swap reads U = 240, V = 90",
       {81, 90, 81, 240},
       true,
       {swapped.r, swapped.g, swapped.b, swapped.r, swapped.g, swapped.b}},
  };
  for (const auto& c : cases) {
    // A 2x2 frame of the pair twice.
    Bytes frame = c.pair;
    // One pair is a full row of two pixels in four bytes, so appending it again makes the second
    // row.
    frame.insert(frame.end(), c.pair.begin(), c.pair.end());
    Bytes rgb24_frame(12), rgba32_frame(16);
    ConvertYUY2toRGB24(2, 2, frame.data(), rgb24_frame.data(), c.swap, 0);
    ConvertYUY2toRGBA32(2, 2, frame.data(), rgba32_frame.data(), nullptr, c.swap, 0, 0);
    Bytes want24 = c.rgb24, want32;
    want24.insert(want24.end(), c.rgb24.begin(), c.rgb24.end());
    // Copies three colour bytes per pixel and adds alpha: pixel 2 takes bytes 6 to 8 of want24 and
    // lands at bytes 8 to 11 of want32.
    for (size_t p = 0; p < 4; ++p) {
      want32.insert(want32.end(), want24.begin() + 3 * p, want24.begin() + 3 * p + 3);
      want32.push_back(255);
    }
    EXPECT_EQ(rgb24_frame, want24) << c.what;
    EXPECT_EQ(rgba32_frame, want32) << c.what;
  }
}

// A 6x4 YUY2 picture in which every pixel has its own luma and every pair
// its own chroma, so any misplaced pixel or misassigned chroma shows.
struct Asymmetric {
  static constexpr int w = 6, h = 4;
  Bytes yuy2 = Bytes(w * h * 2);
  Asymmetric() {
    for (int r = 0; r < h; ++r) {
      for (int m = 0; m < w / 2; ++m) {
        // A pair covers two pixels in four bytes: luma, U, luma, V. Row 1, pair 2 starts at (6 +
        // 4) * 2 = byte 20.
        uint8_t* q = &yuy2[(r * w + 2 * m) * 2];
        // The steps keep the values distinct and inside a byte: luma runs from 20 to 205, U from
        // 60 to 190 and V from 91 to 200. Larger dimensions or steps could wrap in the casts and
        // let a misplaced pixel go unnoticed.
        q[0] = static_cast<uint8_t>(20 + r * 50 + m * 14);
        q[1] = static_cast<uint8_t>(60 + r * 30 + m * 20);
        q[2] = static_cast<uint8_t>(27 + r * 50 + m * 14);
        q[3] = static_cast<uint8_t>(200 - r * 25 - m * 17);
      }
    }
  }
  // The source pixel (row, column) through the colour rule.
  qc::Rgb pixel(int row, int column, bool swap) const {
    // Clearing the low bit of the column finds the pair that owns the pixel; that bit then picks
    // the first or second luma. Row 1, column 5 uses the pair at byte 20 and the luma at byte 22,
    // which is 105.
    const uint8_t* q = &yuy2[(row * w + (column & ~1)) * 2];
    const uint8_t u = swap ? q[3] : q[1], v = swap ? q[1] : q[3];
    return qc::yuv_to_rgb_by_rule(q[(column & 1) * 2], u, v);
  }
};

TEST(ConvertYUY2, FlipMirrorAndSwapMoveWholePixels) {
  const Asymmetric pic;
  constexpr int w = Asymmetric::w, h = Asymmetric::h;
  struct Case {
    bool swap, flip, mirror;
  };
  const Case cases[] = {{false, false, false}, {false, true, false}, {false, false, true},
                        {false, true, true},   {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "swap " << c.swap << " flip " << c.flip << " mirror " << c.mirror);
    Bytes rgba(w * h * 4), rgb(w * h * 3);
    ConvertYUY2toRGBA32(w, h, pic.yuy2.data(), rgba.data(), nullptr, c.swap, c.flip, c.mirror);
    ConvertYUY2toRGB24(w, h, pic.yuy2.data(), rgb.data(), c.swap, c.flip);
    for (int i = 0; i < h; ++i) {
      for (int col = 0; col < w; ++col) {
        const int src_row = c.flip ? h - 1 - i : i;
        // Mirroring must carry a pixel's chroma along with its luma. Output column 0 shows source
        // column 5, the second luma of the last pair with that pair's U and V; reversing pairs
        // without exchanging their two lumas would fail here.
        const qc::Rgb want = pic.pixel(src_row, c.mirror ? w - 1 - col : col, c.swap);
        const uint8_t* p = &rgba[(i * w + col) * 4];
        ASSERT_EQ(Bytes(p, p + 4), (Bytes{want.r, want.g, want.b, 255})) << i << "," << col;
        // RGB24 has no mirror.
        const qc::Rgb want24 = pic.pixel(src_row, col, c.swap);
        const uint8_t* p24 = &rgb[(i * w + col) * 3];
        ASSERT_EQ(Bytes(p24, p24 + 3), (Bytes{want24.r, want24.g, want24.b})) << i << "," << col;
      }
    }
  }
}

TEST(ConvertYUY2, I420OutputIsUnflippedAndKeepsTheEvenRowsChroma) {
  const Asymmetric pic;
  constexpr int w = Asymmetric::w, h = Asymmetric::h;
  Bytes i420(w * h * 3 / 2, 0xAA), rgba(w * h * 4);
  // All three flags are set on purpose: the I420 planes below must still come out in source order.
  ConvertYUY2toRGBA32(w, h, pic.yuy2.data(), rgba.data(), i420.data(), 1, 1, 1);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      EXPECT_EQ(i420[r * w + c], pic.yuy2[(r * w + c) * 2]) << r << "," << c;
    }
  }
  for (int k = 0; k < h / 2; ++k) {
    for (int m = 0; m < w / 2; ++m) {
      // Chroma row k comes from source row 2k. For k = 1, m = 2 the pair starts at byte 32; its U
      // goes to i420[29] and its V to i420[35], the last byte of the frame.
      const uint8_t* even_pair = &pic.yuy2[(2 * k * w + 2 * m) * 2];
      // Byte 1 is expected in the U plane although swap was set, so the swap must not reach the
      // I420 output.
      EXPECT_EQ(i420[w * h + k * (w / 2) + m], even_pair[1]) << k << "," << m;
      EXPECT_EQ(i420[w * h * 5 / 4 + k * (w / 2) + m], even_pair[3]) << k << "," << m;
    }
  }
  // The RGBA32 picture still honours its flags; the I420 one alone equals it
  // with no RGBA32 destination.
  Bytes i420_alone(w * h * 3 / 2, 0x55);
  // The fill differs from the first buffer's 0xAA, so a byte that neither call wrote would make
  // the two frames unequal.
  ConvertYUY2toRGBA32(w, h, pic.yuy2.data(), nullptr, i420_alone.data(), 0, 0, 0);
  EXPECT_EQ(i420_alone, i420);
}

TEST(ConvertYUY2, TwoByTwoI420TakesChromaFromTheTopRow) {
  // The rows carry different chroma, 100/200 above and 111/222 below, so averaging them or taking
  // the lower row would not give the expected 100 and 200.
  const Bytes yuy2 = {10, 100, 20, 200, 30, 111, 40, 222};
  Bytes i420(6, 0);
  ConvertYUY2toRGBA32(2, 2, yuy2.data(), nullptr, i420.data(), 0, 0, 0);
  EXPECT_EQ(i420, (Bytes{10, 20, 30, 40, 100, 200}));
}

TEST(ConvertYUY2, BadArgumentsWriteNothing) {
  const Bytes src(8 * 8 * 2, 128);
  struct Case {
    const char* what;
    const uint8_t* src;
    int w, h;
  };
  // One argument is bad per case, so no check can hide behind another. The destinations are valid
  // and larger than these sizes need, which leaves a stray write visible in the fill.
  const Case cases[] = {{"null source", nullptr, 4, 4},
                        {"zero width", src.data(), 0, 4},
                        {"negative height", src.data(), 4, -2},
                        {"odd width", src.data(), 3, 4},
                        {"odd height", src.data(), 4, 3}};
  for (const auto& c : cases) {
    Bytes rgb(256, 0xAA), rgba(256, 0xAA), i420(256, 0xAA);
    ConvertYUY2toRGB24(c.w, c.h, c.src, rgb.data(), 0, 1);
    ConvertYUY2toRGBA32(c.w, c.h, c.src, rgba.data(), i420.data(), 1, 1, 1);
    EXPECT_EQ(rgb, Bytes(256, 0xAA)) << c.what;
    EXPECT_EQ(rgba, Bytes(256, 0xAA)) << c.what;
    EXPECT_EQ(i420, Bytes(256, 0xAA)) << c.what;
  }
  // No destinations at all, or a null RGB24 destination: nothing to write, no fault.
  ConvertYUY2toRGBA32(4, 4, src.data(), nullptr, nullptr, 0, 0, 0);
  ConvertYUY2toRGB24(4, 4, src.data(), nullptr, 0, 0);
}

TEST(I422ToI420, KeepsChromaRowsZeroAndTwo) {
  constexpr int w = 4, h = 4;
  // In 4:2:2 the chroma planes are half as wide as the luma but just as high: 2 bytes by 4 rows
  // here.
  Bytes y(w * h), u(w / 2 * h), v(w / 2 * h);
  for (int i = 0; i < w * h; ++i) y[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < w / 2 * h; ++i) {
    // Consecutive values name their own position: row 2 of U holds 104 and 105, so the output
    // shows which rows were kept.
    u[i] = static_cast<uint8_t>(100 + i);
    v[i] = static_cast<uint8_t>(200 + i);
  }
  Bytes i420(w * h * 3 / 2, 0xAA);
  qc::i422_to_i420(y.data(), u.data(), v.data(), i420.data(), w, h);
  EXPECT_EQ(Bytes(i420.begin(), i420.begin() + w * h), y);
  // Rows 0 and 2 of each chroma plane (two bytes per row), in that order.
  EXPECT_EQ(Bytes(i420.begin() + w * h, i420.end()),
            (Bytes{100, 101, 104, 105, 200, 201, 204, 205}));
}

TEST(I422ToI420, BadArgumentsWriteNothing) {
  const Bytes plane(64, 7);
  struct Case {
    const uint8_t *y, *u, *v;
    int w, h;
  };
  // Each source plane is null in turn, then the sizes go wrong one at a time, so a check that
  // looks at just some of the planes or one dimension fails.
  const Case cases[] = {{nullptr, plane.data(), plane.data(), 4, 4},
                        {plane.data(), nullptr, plane.data(), 4, 4},
                        {plane.data(), plane.data(), nullptr, 4, 4},
                        {plane.data(), plane.data(), plane.data(), 0, 4},
                        {plane.data(), plane.data(), plane.data(), 4, -4},
                        {plane.data(), plane.data(), plane.data(), 5, 4},
                        {plane.data(), plane.data(), plane.data(), 4, 5}};
  for (const auto& c : cases) {
    Bytes i420(128, 0xAA);
    qc::i422_to_i420(c.y, c.u, c.v, i420.data(), c.w, c.h);
    EXPECT_EQ(i420, Bytes(128, 0xAA)) << c.w << "x" << c.h;
  }
  // With no destination there is nothing to compare; the test passes here by the call returning.
  qc::i422_to_i420(plane.data(), plane.data(), plane.data(), nullptr, 4, 4);
}

}  // namespace
