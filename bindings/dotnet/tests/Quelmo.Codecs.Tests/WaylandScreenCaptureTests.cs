using System;
using Xunit;

namespace Quelmo.Codecs.Tests;

/// <summary>ScreenCapture in a Wayland session: the portal's stream of a private headless sway.</summary>
public sealed class WaylandScreenCaptureTests : IDisposable
{
    private readonly WaylandDesktop? _desktop;

    public WaylandScreenCaptureTests()
    {
        if (WaylandDesktop.Unavailable == null)
        {
            _desktop = new WaylandDesktop();
        }
    }

    private WaylandDesktop Desktop => _desktop!;

    public void Dispose() => _desktop?.Dispose();

    // Until a picture all of one colour comes: a repaint may pass through
    // other pictures (sway's grey while swaybg starts again).
    private static bool CaptureAll(ScreenCapture capture, byte[] frame, int rgb)
    {
        var deadline = DateTime.UtcNow + TimeSpan.FromSeconds(10);
        while (DateTime.UtcNow < deadline)
        {
            if (capture.TryCapture(frame) && FirstPixelNot(capture, frame, rgb) < 0)
            {
                return true;
            }
        }
        return false;
    }

    private static int FirstPixelNot(ScreenCapture capture, byte[] frame, int rgb)
    {
        for (int y = 0; y < capture.Height; y++)
        {
            for (int x = 0; x < capture.Width; x++)
            {
                int at = (y * capture.StridePixels + x) * 4;
                if (frame[at] != (rgb & 0xff) || frame[at + 1] != ((rgb >> 8) & 0xff) || frame[at + 2] != (rgb >> 16))
                {
                    return y * capture.Width + x;
                }
            }
        }
        return -1;
    }

    [WaylandFact]
    public void OpensOnThePortalReadsARepaintBackExactlyAndStaysQuietWhileStill()
    {
        using var capture = ScreenCapture.Open(0);
        Assert.Equal(640, capture.Width);
        Assert.Equal(480, capture.Height);
        Assert.InRange(capture.StridePixels, 640, 1280);
        Assert.Equal(capture.StridePixels * 4 * capture.Height, capture.FrameBytes);

        var frame = new byte[capture.FrameBytes];
        Desktop.Paint("#2050c0");
        Assert.True(CaptureAll(capture, frame, 0x2050c0));
        Assert.Equal(new byte[] { 0xc0, 0x50, 0x20 }, frame[..3]);

        // Still: nothing new, and the buffer is left alone.
        for (int still = 0; still < 10;)
        {
            still = capture.TryCapture(frame) ? 0 : still + 1;
        }
        frame.AsSpan().Fill(0x33);
        for (int i = 0; i < 5; i++)
        {
            Assert.False(capture.TryCapture(frame));
        }
        Assert.True(frame.AsSpan().IndexOfAnyExcept((byte)0x33) < 0);
    }

    [WaylandFact]
    public void AResolutionChangeLosesTheCaptureAndReopeningGivesTheNewSize()
    {
        using (var before = ScreenCapture.Open(0))
        {
            var frame = new byte[before.FrameBytes];
            Desktop.SetResolution("800x600");
            // Lost, not merely still: the repaint after the change never
            // shows, and once the captures have gone quiet they stay so.
            Desktop.Paint("#0000ff");
            for (int attempt = 0, quiet = 0; attempt < 500 && quiet < 25; attempt++)
            {
                bool taken = before.TryCapture(frame);
                Assert.False(taken && FirstPixelNot(before, frame, 0x0000ff) < 0);
                quiet = taken ? 0 : quiet + 1;
            }
            for (int i = 0; i < 20; i++)
            {
                Assert.False(before.TryCapture(frame));
            }
        }
        using var after = ScreenCapture.Open(0);
        Assert.Equal(800, after.Width);
        Assert.Equal(600, after.Height);
        var picture = new byte[after.FrameBytes];
        Desktop.Paint("#ff00ff");
        Assert.True(CaptureAll(after, picture, 0xff00ff));
    }

    [WaylandFact]
    public void TheDesktopDyingMidCaptureLeavesTheHostAliveAndTheCaptureLost()
    {
        using var capture = ScreenCapture.Open(0);
        var frame = new byte[capture.FrameBytes];
        Desktop.Paint("#808080");
        Assert.True(CaptureAll(capture, frame, 0x808080));
        Desktop.Stop();
        for (int i = 0; i < 20; i++)
        {
            capture.TryCapture(frame);
        }
        frame.AsSpan().Fill(0x33);
        Assert.False(capture.TryCapture(frame));
        Assert.True(frame.AsSpan().IndexOfAnyExcept((byte)0x33) < 0);
    }
}
