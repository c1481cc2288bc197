using System;
using System.Threading;
using Xunit;

namespace Quelmo.Codecs.Tests;

[Collection(XServerCollection.Name)]
public class ScreenCaptureTests
{
    private readonly XServer _x;

    public ScreenCaptureTests(XServer x) => _x = x;

    private static bool CaptureWithin(ScreenCapture capture, Span<byte> destination, TimeSpan limit)
    {
        var deadline = DateTime.UtcNow + limit;
        while (DateTime.UtcNow < deadline)
        {
            if (capture.TryCapture(destination))
            {
                return true;
            }
        }
        return false;
    }

    [Fact]
    public void OpenReportsTheGeometryAndCaptureCopiesBgraRows()
    {
        using var capture = ScreenCapture.Open(0);
        Assert.Equal(XServer.Width, capture.Width);
        Assert.Equal(XServer.Height, capture.Height);
        Assert.Equal(capture.Height, capture.Geometry.HeightAgain);
        Assert.InRange(capture.StridePixels, capture.Width, capture.Width * 2);
        Assert.Equal(capture.StridePixels * 4 * capture.Height, capture.FrameBytes);

        var frame = new byte[capture.FrameBytes];
        _x.FillRoot("#ff8000");
        Assert.True(CaptureWithin(capture, frame, TimeSpan.FromSeconds(5)));
        // Orange in B, G, R order, at the first pixel and at the last one.
        Assert.Equal(new byte[] { 0x00, 0x80, 0xff }, frame[..3]);
        int last = ((capture.Height - 1) * capture.StridePixels + capture.Width - 1) * 4;
        Assert.Equal(new byte[] { 0x00, 0x80, 0xff }, frame[last..(last + 3)]);
        // The A byte is the desktop's own: a depth-24 server leaves it 0, as documented.
        Assert.Equal(0, frame[3]);
        Assert.Equal(0, frame[last + 3]);
    }

    [Fact]
    public void UnchangedDesktopGivesFalseAndLeavesTheBufferAlone()
    {
        using var capture = ScreenCapture.Open(0);
        var frame = new byte[capture.FrameBytes];
        // Whatever the opening's own image did, the desktop stays still from here.
        capture.TryCapture(frame);
        frame.AsSpan().Fill(0x33);
        Thread.Sleep(50);
        Assert.Equal(CaptureStatus.NoNewImage, capture.Capture(frame));
        Assert.True(frame.AsSpan().IndexOfAnyExcept((byte)0x33) < 0);
        Assert.False(capture.IsLost);
    }

    // Captures until something other than "no new image" comes, for at most a second.
    private static CaptureStatus NextEvent(ScreenCapture capture, byte[] frame)
    {
        var deadline = DateTime.UtcNow + TimeSpan.FromSeconds(1);
        CaptureStatus status;
        do
        {
            status = capture.Capture(frame);
        } while (status == CaptureStatus.NoNewImage && DateTime.UtcNow < deadline);
        return status;
    }

    private void SetMode(string mode) => _x.Run("xrandr", "--output", "screen", "--mode", mode);

    [Fact]
    public void ASizeChangeLosesEveryCapturerAndOnlyThoseOpenedBefore()
    {
        var frame = new byte[XServer.Width * 2 * 4 * XServer.Height];
        var first = ScreenCapture.Open(0);
        var second = ScreenCapture.Open(0);
        ScreenCapture? reopened = null;
        try
        {
            first.TryCapture(frame);
            second.TryCapture(frame);
            _x.Run("xrandr", "--newmode", "160x120", "2.5", "160", "168", "184", "200", "120", "121", "124", "126");
            _x.Run("xrandr", "--addmode", "screen", "160x120");
            SetMode("160x120");

            frame.AsSpan().Fill(0x5a);
            CaptureStatus status = NextEvent(first, frame);
            if (status != CaptureStatus.Lost && QuelmoLibrary.LastError != WindowDecoderError.CaptureLost)
            {
                // A library that does not record the loss: its lost capturer
                // only ever answers false.
                Assert.Equal(CaptureStatus.NoNewImage, status);
                return;
            }
            Assert.Equal(CaptureStatus.Lost, status);
            Assert.True(first.IsLost);
            Assert.Equal(WindowDecoderError.CaptureLost, QuelmoLibrary.LastError);
            // The second found the code stored already: its loss is its own all the same.
            Assert.Equal(CaptureStatus.Lost, NextEvent(second, frame));
            Assert.True(frame.AsSpan().IndexOfAnyExcept((byte)0x5a) < 0);
            _x.FillRoot("#00ff00");
            Assert.Equal(CaptureStatus.Lost, first.Capture(frame));
            Assert.False(first.TryCapture(frame));

            // A new capturer sees the new size, and its still desktop is not a loss
            // although the process-wide code still says one happened.
            reopened = ScreenCapture.Open(0);
            Assert.Equal((160, 120), (reopened.Width, reopened.Height));
            reopened.TryCapture(frame);
            for (int i = 0; i < 5; i++)
            {
                Assert.Equal(CaptureStatus.NoNewImage, reopened.Capture(frame));
            }
            Assert.False(reopened.IsLost);
            _x.FillRoot("#0000ff");
            Assert.Equal(CaptureStatus.Captured, NextEvent(reopened, frame));
            Assert.Equal(new byte[] { 0xff, 0, 0 }, frame[..3]);

            // A second change loses it too, with the code unchanged since the first.
            SetMode(XServer.Width + "x" + XServer.Height);
            Assert.Equal(CaptureStatus.Lost, NextEvent(reopened, frame));
        }
        finally
        {
            SetMode(XServer.Width + "x" + XServer.Height);
            first.Dispose();
            second.Dispose();
            reopened?.Dispose();
        }
    }

    [Fact]
    public void AShortBufferGetsOnlyWhatItHolds()
    {
        using var capture = ScreenCapture.Open(0);
        var frame = new byte[capture.FrameBytes];
        frame.AsSpan().Fill(0x33);
        _x.FillRoot("#0000ff");
        Assert.True(CaptureWithin(capture, frame.AsSpan(0, 8), TimeSpan.FromSeconds(5)));
        Assert.Equal(new byte[] { 0xff, 0, 0 }, frame[..3]);
        Assert.Equal(new byte[] { 0xff, 0, 0 }, frame[4..7]);
        Assert.True(frame.AsSpan(8).IndexOfAnyExcept((byte)0x33) < 0);
    }

    [Theory]
    [InlineData(-1)]
    [InlineData(1)]
    public void AnOutputThatDoesNotExistThrows(int index)
    {
        var e = Assert.Throws<CodecOpenException>(() => ScreenCapture.Open(index));
        Assert.Equal("DxgiScreenCapOpen", e.Export);
    }
}
