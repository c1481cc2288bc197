using System;
using Xunit;

namespace Quelmo.Codecs.Tests;

public class MJpegDecoderTests
{
    [Fact]
    public void A420ImageGivesBgraAndI420()
    {
        byte[] jpeg = Ffmpeg.SolidJpeg("red", 32, 16, "yuvj420p");
        Assert.True(MJpegDecoder.TryGetPictureSize(jpeg, out int w, out int h));
        Assert.Equal((32, 16), (w, h));
        using var decoder = MJpegDecoder.Open(640, 480);
        var bgra = new byte[32 * 16 * 4 + 1];
        var i420 = new byte[32 * 16 * 3 / 2 + 1];
        Assert.True(decoder.DecodeBgra32(jpeg, bgra, i420));
        // Red as B, G, R, A.
        Assert.InRange(bgra[0], 0, 10);
        Assert.InRange(bgra[1], 0, 10);
        Assert.InRange(bgra[2], 245, 255);
        Assert.Equal(255, bgra[3]);
        Assert.Equal(0, bgra[^1]);
        // Full-range red: Y 76, U 85, V 255.
        Assert.InRange(i420[0], 70, 82);
        Assert.InRange(i420[32 * 16], 80, 90);
        Assert.InRange(i420[32 * 16 * 5 / 4], 245, 255);
        Assert.Equal(0, i420[^1]);

        var bgr = new byte[32 * 16 * 3];
        Assert.True(decoder.DecodeBgr24(jpeg, bgr));
        Assert.InRange(bgr[2], 245, 255);
    }

    [Fact]
    public void OnlyTheWantedOutputsAreWritten()
    {
        byte[] jpeg = Ffmpeg.SolidJpeg("blue", 16, 16, "yuvj444p");
        using var decoder = MJpegDecoder.Open(16, 16);
        var bgra = new byte[16 * 16 * 4];
        var i420 = new byte[16 * 16 * 3 / 2];
        i420.AsSpan().Fill(0x77);
        // 4:4:4 has no I420 form: the colour picture comes, the I420 buffer stays.
        Assert.True(decoder.DecodeBgra32(jpeg, bgra, i420));
        Assert.InRange(bgra[0], 245, 255);
        Assert.True(i420.AsSpan().IndexOfAnyExcept((byte)0x77) < 0);
        Assert.True(decoder.DecodeBgra32(jpeg, Span<byte>.Empty, Span<byte>.Empty));
    }

    [Fact]
    public void OutputsAreCheckedAgainstTheSizeTheImageDeclares()
    {
        byte[] jpeg = Ffmpeg.SolidJpeg("green", 64, 32, "yuvj422p");
        using var decoder = MJpegDecoder.Open(16, 16);
        // Sized for the opening size, not the image's: refused before decoding.
        Assert.Throws<ArgumentException>("bgr", () => decoder.DecodeBgr24(jpeg, new byte[16 * 16 * 3]));
        Assert.Throws<ArgumentException>("bgra", () => decoder.DecodeBgra32(jpeg, new byte[64 * 32 * 4 - 1], default));
        Assert.Throws<ArgumentException>("i420", () => decoder.DecodeBgra32(jpeg, default, new byte[64 * 32 * 3 / 2 - 1]));
        // Not a JPEG: no size to check against, so it never reaches the decoder.
        Assert.False(decoder.DecodeBgr24(new byte[] { 1, 2, 3, 4, 5 }, new byte[100]));
        Assert.True(decoder.DecodeBgra32(jpeg, new byte[64 * 32 * 4], new byte[64 * 32 * 3 / 2]));
    }

    [Fact]
    public void TheLargestFrameHeaderOfAnImageCounts()
    {
        // SOI, a 16x8 baseline frame header, a 320x200 progressive one, EOI.
        byte[] image =
        {
            0xFF, 0xD8,
            0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00,
            0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0xC8, 0x01, 0x40, 0x01, 0x01, 0x11, 0x00,
            0xFF, 0xD9,
        };
        Assert.True(MJpegDecoder.TryGetPictureSize(image, out int w, out int h));
        Assert.Equal((320, 200), (w, h));
        Assert.False(MJpegDecoder.TryGetPictureSize(image.AsSpan(0, 2), out _, out _));
    }
}
