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
        frame.AsSpan().Fill(0x33);
        Thread.Sleep(50);
        Assert.False(capture.TryCapture(frame));
        Assert.True(frame.AsSpan().IndexOfAnyExcept((byte)0x33) < 0);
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
