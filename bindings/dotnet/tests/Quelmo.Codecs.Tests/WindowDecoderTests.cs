using System;
using System.Linq;
using Xunit;

namespace Quelmo.Codecs.Tests;

// The window decoder through the managed API on the private X server: the
// pictures it draws are read back with the screen capture.
[Collection(XServerCollection.Name)]
public class WindowDecoderTests
{
    private const int W = 64, H = 48;

    private readonly XServer _x;

    public WindowDecoderTests(XServer x) => _x = x;

    private static byte[] Solid(byte b, byte g, byte r) =>
        Enumerable.Range(0, W * H).SelectMany(_ => new[] { b, g, r, (byte)255 }).ToArray();

    private static byte[] Packet(VideoEncoder encoder, byte[] bgra, bool keyFrame)
    {
        var packet = new byte[encoder.MaxPacketBytes];
        CodecResult r = encoder.EncodeBgra32(bgra, packet, keyFrame);
        Assert.True(r.HasOutput);
        return packet[..r.Length];
    }

    private static byte[] Screen(ScreenCapture capture)
    {
        var frame = new byte[capture.FrameBytes];
        var deadline = DateTime.UtcNow.AddSeconds(5);
        while (!capture.TryCapture(frame))
        {
            Assert.True(DateTime.UtcNow < deadline, "the desktop did not change");
        }
        return frame;
    }

    private static void AssertNear(byte[] expected, byte[] bgrx, int pixel)
    {
        for (int c = 0; c < 3; c++)
        {
            Assert.InRange(bgrx[pixel * 4 + c], expected[c] - 12, expected[c] + 12);
        }
    }

    [Fact]
    public void DrawsIntoTheWindowAndDeliversThePictureAtTheOpeningSize()
    {
        using var window = new XWindow(_x.Display, 0, 0, XServer.Width, XServer.Height);
        using var capture = ScreenCapture.Open(0);
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 10);
        using var decoder = VideoDecoder.OpenWindow(window.Handle, VideoCodec.H264, W, H);
        Assert.True(decoder.IsWindowDecoder);
        Assert.Equal(W * H * 4, decoder.MaxPictureBytesBgra32);

        var picture = new byte[decoder.MaxPictureBytesBgra32];
        Assert.Equal(new CodecResult(CodecStatus.Output, W * H * 4),
                     decoder.DecodeBgra32(Packet(encoder, Solid(0, 0, 255), true), picture));
        AssertNear(new byte[] { 0, 0, 255 }, picture, 0);
        AssertNear(new byte[] { 0, 0, 255 }, Screen(capture), XServer.Width + 10);

        // Into a smaller region, drawing only: nothing delivered.
        decoder.ChangeRenderRegion(0, 0, 32, 24);
        Assert.Equal(CodecResult.NoOutput, decoder.DecodeBgr24(Packet(encoder, Solid(255, 0, 0), false), default));
        byte[] shown = Screen(capture);
        AssertNear(new byte[] { 255, 0, 0 }, shown, 10 * XServer.Width + 10);
        decoder.Refresh();
        Assert.Throws<ArgumentException>("picture", () => decoder.DecodeBgr24(new byte[8], new byte[W * H * 3 - 1]));
    }

    private static double Psnr(byte[] bgr, byte[] bgrx, int width, int height, int stridePixels)
    {
        double sum = 0;
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                for (int c = 0; c < 3; c++)
                {
                    double d = bgr[(y * width + x) * 3 + c] - bgrx[(y * stridePixels + x) * 4 + c];
                    sum += d * d;
                }
            }
        }
        double mse = sum / (width * height * 3.0);
        return mse == 0 ? 99 : 10 * Math.Log10(255.0 * 255.0 / mse);
    }

    // The window shows the picture the decode call delivered, pixel for pixel:
    // drawn into the opening size from the first picture on, or into the
    // region given at the opening.
    [Theory]
    [InlineData(false)]
    [InlineData(true)]
    public void TheFirstPictureFillsItsRegionUnstretched(bool regionGiven)
    {
        const int w = XServer.Width, h = XServer.Height;
        using var window = new XWindow(_x.Display, 0, 0, w, h);
        using var capture = ScreenCapture.Open(0);
        using var encoder = VideoEncoder.Open(VideoCodec.H264, w, h, 30, 30, 18);
        using var decoder = regionGiven
            ? VideoDecoder.OpenWindow(window.Handle, VideoCodec.H264, w, h, new RenderRegion(w / 2, 0, w / 2, h / 2))
            : VideoDecoder.OpenWindow(window.Handle, VideoCodec.H264, w, h);
        var picture = new byte[decoder.MaxPictureBytesBgr24];
        byte[] packet = Packet(encoder, Pictures.Gradient(w, h, 4, 0), true);
        Assert.True(decoder.DecodeBgr24(packet, picture).HasOutput);
        byte[] shown = Screen(capture);
        if (!regionGiven)
        {
            Assert.InRange(Psnr(picture, shown, w, h, capture.StridePixels), 28, 99);
            return;
        }
        // Halved into the top right quarter: its pixels are every other one of the picture's.
        var half = new byte[w / 2 * (h / 2) * 3];
        for (int y = 0; y < h / 2; y++)
        {
            for (int x = 0; x < w / 2; x++)
            {
                Array.Copy(picture, ((2 * y) * w + 2 * x) * 3, half, (y * (w / 2) + x) * 3, 3);
            }
        }
        byte[] quarter = shown.AsSpan((w / 2) * 4).ToArray();
        Assert.InRange(Psnr(half, quarter, w / 2, h / 2, capture.StridePixels), 25, 99);
    }

    [Fact]
    public void ALargerStreamIsDrawnButNotDeliveredUntilItFitsAgain()
    {
        using var window = new XWindow(_x.Display, 0, 0, XServer.Width, XServer.Height);
        using var capture = ScreenCapture.Open(0);
        using var small = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 10);
        using var large = VideoEncoder.Open(VideoCodec.H264, 2 * W, 2 * H, 30, 30, 10);
        using var decoder = VideoDecoder.OpenWindow(window.Handle, VideoCodec.H264, W, H);
        byte[] LargeSolid(byte b, byte g, byte r) =>
            Enumerable.Range(0, 4 * W * H).SelectMany(_ => new[] { b, g, r, (byte)255 }).ToArray();

        var picture = new byte[decoder.MaxPictureBytesBgr24];
        Assert.True(decoder.DecodeBgr24(Packet(small, Solid(0, 0, 255), true), picture).HasOutput);
        Array.Fill(picture, (byte)0xAB);
        Assert.Equal(CodecResult.NoOutput, decoder.DecodeBgr24(Packet(large, LargeSolid(255, 0, 0), true), picture));
        Assert.All(picture, b => Assert.Equal(0xAB, b));
        AssertNear(new byte[] { 255, 0, 0 }, Screen(capture), 10 * XServer.Width + 10);

        Assert.Equal(new CodecResult(CodecStatus.Output, W * H * 3),
                     decoder.DecodeBgr24(Packet(small, Solid(0, 255, 0), true), picture));
        Assert.InRange(picture[1], 243, 255);
        AssertNear(new byte[] { 0, 255, 0 }, Screen(capture), 10 * XServer.Width + 10);
    }

    [Fact]
    public void AfterAWindowChangeOnlyAKeyFrameIsDecoded()
    {
        using var first = new XWindow(_x.Display, 0, 0, 100, 100);
        using var second = new XWindow(_x.Display, 150, 0, 100, 100);
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 300, 20);
        using var decoder = VideoDecoder.OpenWindow(first.Handle, VideoCodec.H264, W, H);
        var picture = new byte[decoder.MaxPictureBytesBgr24];
        Assert.True(decoder.DecodeBgr24(Packet(encoder, Solid(0, 255, 0), true), picture).HasOutput);

        decoder.ChangeWindow(second.Handle);
        Assert.Equal(second.Handle, decoder.Window);
        Assert.Equal(CodecResult.NoOutput, decoder.DecodeBgr24(Packet(encoder, Solid(0, 250, 0), false), picture));
        Assert.True(decoder.DecodeBgr24(Packet(encoder, Solid(0, 245, 0), true), picture).HasOutput);
    }

    [Fact]
    public void AFailedOpenRecordsItsCodeAndALaterSuccessKeepsIt()
    {
        // No window of that id on the display.
        var e = Assert.Throws<CodecOpenException>(() => VideoDecoder.OpenWindow(0x1FFFFFF0, VideoCodec.H264, W, H));
        Assert.NotEqual(0, e.LastErrorCode);
        // The code comes with its name, and the message says it.
        Assert.Equal(CodecOpenReason.WindowDecoderStep, e.Reason);
        Assert.True(Enum.IsDefined(e.WindowError), $"{e.LastErrorCode} has no name");
        Assert.Contains($"{e.WindowError} (last error code {e.LastErrorCode})", e.Message);
        Assert.Equal(e.WindowError, QuelmoLibrary.LastError);
        Assert.Equal(e.LastErrorCode, QuelmoLibrary.LastErrorCode);
        Assert.Equal(QuelmoLibrary.LastErrorCode, Interop.QuelmoNative.GetLastErrorCode());

        using var window = new XWindow(_x.Display, 0, 0, 64, 64);
        using (VideoDecoder.OpenWindow(window.Handle, VideoCodec.Hevc, W, H))
        {
            Assert.Equal(e.LastErrorCode, QuelmoLibrary.LastErrorCode);
        }
        Assert.Throws<ArgumentException>("window", () => VideoDecoder.OpenWindow(0, VideoCodec.H264, W, H));
    }
}
