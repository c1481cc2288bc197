using System;
using System.Linq;
using Xunit;

namespace Quelmo.Codecs.Tests;

public class ColorConversionTests
{
    [Fact]
    public void I420ToRgba32WritesKnownColoursInRgbaOrder()
    {
        // 2x2: four luma values, one neutral chroma pair.
        byte[] i420 = { 16, 81, 145, 235, 128, 128 };
        byte[] rgba = new byte[2 * 2 * 4 + 4];
        rgba.AsSpan().Fill(0xEE);
        ColorConversion.I420ToRgba32(i420, rgba, 2, 2);
        Assert.Equal(new byte[] { 0, 0, 0, 255, 75, 75, 75, 255, 150, 150, 150, 255, 254, 254, 254, 255 },
                     rgba.Take(16));
        Assert.All(rgba.Skip(16), b => Assert.Equal(0xEE, b));
    }

    [Fact]
    public void RgbToI420ReadsRedFirstAndIgnoresAlpha()
    {
        // 2x2 black with a red bottom-right pixel: it alone sets the chroma.
        byte[] rgb = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0 };
        byte[] rgba = { 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 255, 0, 0, 9 };
        var fromRgb = new byte[6];
        var fromRgba = new byte[6];
        ColorConversion.Rgb24ToI420(rgb, fromRgb, 2, 2);
        ColorConversion.Rgba32ToI420(rgba, fromRgba, 2, 2);
        Assert.Equal(new byte[] { 16, 16, 16, 82, 90, 239 }, fromRgb);
        Assert.Equal(fromRgb, fromRgba);
    }

    [Fact]
    public void Yuy2FlagsCrossAsOneByteBoolsInTheirPlaces()
    {
        // 2x2 YUY2: the top row black then white, the bottom row red (81, 90, 81, 240).
        byte[] yuy2 = { 16, 128, 235, 128, 81, 90, 81, 240 };
        byte[] black = { 0, 0, 0 }, white = { 254, 254, 254 }, red = { 254, 0, 0 };
        var rgb = new byte[12];
        ColorConversion.Yuy2ToRgb24(yuy2, rgb, 2, 2);
        Assert.Equal(black.Concat(white).Concat(red).Concat(red), rgb);
        ColorConversion.Yuy2ToRgb24(yuy2, rgb, 2, 2, flip: true);
        Assert.Equal(red.Concat(red).Concat(black).Concat(white), rgb);
        ColorConversion.Yuy2ToRgb24(yuy2, rgb, 2, 2, swapChroma: true);
        Assert.NotEqual(red, rgb[6..9]);

        var rgba = new byte[16];
        var i420 = new byte[6];
        ColorConversion.Yuy2ToRgba32(yuy2, rgba, i420, 2, 2, mirror: true);
        Assert.Equal(new byte[] { 254, 254, 254, 255, 0, 0, 0, 255 }, rgba[..8]);
        // The I420 copy ignores the flags: the top row's chroma, unmirrored.
        Assert.Equal(new byte[] { 16, 235, 81, 81, 128, 128 }, i420);
        ColorConversion.Yuy2ToRgba32(yuy2, Span<byte>.Empty, i420, 2, 2, swapChroma: true, flip: true);
        Assert.Equal(new byte[] { 16, 235, 81, 81, 128, 128 }, i420);
    }

    [Fact]
    public void ScalerConverterReadsBlueFirstAndResizes()
    {
        const int W = 16, H = 8;
        // B, G, R, A red, as the screen capture delivers it.
        byte[] bgra = Enumerable.Range(0, W * H).SelectMany(_ => new byte[] { 0, 0, 255, 255 }).ToArray();
        using (var same = Bgra32ToI420Converter.Open(W, H, W, H))
        {
            var i420 = new byte[W * H * 3 / 2];
            same.Convert(bgra, i420);
            Assert.All(i420[..(W * H)], y => Assert.InRange(y, 80, 83));
            Assert.All(i420[(W * H * 5 / 4)..], v => Assert.InRange(v, 238, 241));
        }
        using var half = Bgra32ToI420Converter.Open(W, H, W / 2, H / 2);
        var small = new byte[W / 2 * (H / 2) * 3 / 2 + 1];
        half.Convert(bgra, small);
        Assert.InRange(small[0], 80, 83);
        Assert.Equal(0, small[^1]);
        Assert.Throws<ArgumentException>("bgra", () => half.Convert(bgra.AsSpan(1), small));
        Assert.Throws<ArgumentException>("i420", () => half.Convert(bgra, new byte[23]));
        Assert.Throws<CodecOpenException>(() => Bgra32ToI420Converter.Open(W + 1, H, W, H));
    }

    [Fact]
    public void SizesAndBuffersAreCheckedBeforeTheNativeCall()
    {
        byte[] i420 = new byte[4 * 4 * 3 / 2];
        byte[] rgba = new byte[4 * 4 * 4];
        Assert.Throws<ArgumentException>("i420", () => ColorConversion.I420ToRgba32(i420.AsSpan(1), rgba, 4, 4));
        Assert.Throws<ArgumentException>("rgba", () => ColorConversion.I420ToRgba32(i420, rgba.AsSpan(1), 4, 4));
        Assert.Throws<ArgumentOutOfRangeException>("width", () => ColorConversion.I420ToRgba32(i420, rgba, 3, 4));
        Assert.Throws<ArgumentOutOfRangeException>("height", () => ColorConversion.I420ToRgba32(i420, rgba, 4, 0));
        // Sizes whose byte counts exceed any span are refused, not wrapped.
        Assert.Throws<ArgumentException>("i420", () => ColorConversion.I420ToRgba32(i420, rgba, 65536, 65536));
        Assert.Throws<ArgumentException>("yuy2", () => ColorConversion.Yuy2ToRgb24(new byte[31], new byte[48], 4, 4));
        Assert.Throws<ArgumentException>("rgb", () => ColorConversion.Yuy2ToRgb24(new byte[32], new byte[47], 4, 4));
        Assert.Throws<ArgumentException>("i420", () => ColorConversion.Yuy2ToRgba32(new byte[32], default, new byte[23], 4, 4));
        Assert.Throws<ArgumentException>("rgb", () => ColorConversion.Rgb24ToI420(new byte[47], new byte[24], 4, 4));
        Assert.Throws<ArgumentException>("i420", () => ColorConversion.Rgba32ToI420(new byte[64], new byte[23], 4, 4));
    }
}
