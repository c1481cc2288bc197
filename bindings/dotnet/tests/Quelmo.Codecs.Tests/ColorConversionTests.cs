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
    public void I420ToRgba32ChecksSizesBeforeTheNativeCall()
    {
        byte[] i420 = new byte[4 * 4 * 3 / 2];
        byte[] rgba = new byte[4 * 4 * 4];
        Assert.Throws<ArgumentException>("i420", () => ColorConversion.I420ToRgba32(i420.AsSpan(1), rgba, 4, 4));
        Assert.Throws<ArgumentException>("rgba", () => ColorConversion.I420ToRgba32(i420, rgba.AsSpan(1), 4, 4));
        Assert.Throws<ArgumentOutOfRangeException>("width", () => ColorConversion.I420ToRgba32(i420, rgba, 3, 4));
        Assert.Throws<ArgumentOutOfRangeException>("height", () => ColorConversion.I420ToRgba32(i420, rgba, 4, 0));
        // Sizes whose byte counts exceed any span are refused, not wrapped.
        Assert.Throws<ArgumentException>("i420", () => ColorConversion.I420ToRgba32(i420, rgba, 65536, 65536));
    }
}
