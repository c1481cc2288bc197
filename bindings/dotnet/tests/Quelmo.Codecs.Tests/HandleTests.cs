using System;
using Quelmo.Codecs.Interop;
using Xunit;

namespace Quelmo.Codecs.Tests;

public unsafe class HandleTests
{
    // Every export that takes a handle accepts null and does nothing:
    // false, 0 or no effect, and never a write to the caller's buffers.
    [Fact]
    public void NullHandlesThroughTheRawLayerDoNothing()
    {
        byte* buffer = stackalloc byte[4096];
        short* pcm = stackalloc short[1024];
        int length = -7;
        new Span<byte>(buffer, 4096).Fill(0x5A);

        Assert.False(QuelmoNative.AudioCodec_Encode(0, buffer, 2048, buffer, &length));
        Assert.False(QuelmoNative.AudioCodec_Decode(0, buffer, 16, buffer, &length));
        QuelmoNative.AudioCodec_CloseCodec(0);
        Assert.False(QuelmoNative.AudioResamplerAction10ms(0, buffer, 0, buffer));
        QuelmoNative.AudioResamplerClose(0);
        Assert.Equal(0, QuelmoNative.SpeexEncode(0, pcm, buffer));
        Assert.Equal(0, QuelmoNative.SpeexEncode2(0, pcm, buffer));
        QuelmoNative.SpeexEncoderDispose(0);
        Assert.Equal(0, QuelmoNative.SpeexDecode(0, 16, buffer, pcm));
        Assert.Equal(0, QuelmoNative.SpeexDecode2(0, buffer, 16, pcm));
        QuelmoNative.SpeexDecoderDispose(0);
        Assert.False(QuelmoNative.DxgiScreenCapCapture(0, buffer, 4096));
        QuelmoNative.DxgiScreenCapClose(0);
        Assert.False(QuelmoNative.VideoEncodeRGB24(0, buffer, 12, true, buffer, &length));
        Assert.False(QuelmoNative.VideoEncodeRGBA32(0, buffer, 16, true, buffer, &length));
        Assert.False(QuelmoNative.VideoEncodeYUV420P(0, buffer, 6, true, buffer, &length));
        QuelmoNative.VideoEncoderClose(0);
        Assert.False(QuelmoNative.HwEncodeYUV420P(0, buffer, 6));
        Assert.False(QuelmoNative.HwGetEncodedFrame(0, buffer, &length));
        QuelmoNative.HwEncoderClose(0);
        Assert.False(QuelmoNative.VideoDecode(0, buffer, 16, buffer, &length));
        Assert.False(QuelmoNative.VideoDecodeToRGBA32(0, buffer, 16, buffer, &length));
        QuelmoNative.VideoDecoderChangeRenderRegion(0, 0, 0, 16, 16);
        QuelmoNative.VideoDecoderChangeDxva2HWND(0, 0x1234);
        Assert.Equal(0, QuelmoNative.VideoDecoderRefresh(0));
        QuelmoNative.VideoDecoderClose(0);
        Assert.False(QuelmoNative.DecodeMJpegToRGB(0, buffer, 16, buffer));
        Assert.False(QuelmoNative.DecodeMJpegToRGBA32(0, buffer, 16, true, buffer, buffer));
        QuelmoNative.CloseMJpegDecoder(0);
        QuelmoNative.RGBA32toI420ConverterAction(0, buffer, buffer + 2048);
        QuelmoNative.RGBA32toI420ConverterClose(0);

        Assert.Equal(-7, length);
        Assert.True(new Span<byte>(buffer, 4096).IndexOfAnyExcept((byte)0x5A) < 0);
    }

    [Fact]
    public void DisposeReleasesOnceAndLaterCallsThrow()
    {
        var encoder = SpeexEncoder.Open(16000, 320, 100, 8, false, false, false);
        SpeexEncoderHandle handle = encoder.Handle;
        Assert.False(handle.IsInvalid);
        encoder.Dispose();
        encoder.Dispose();
        handle.Dispose();
        Assert.True(handle.IsClosed);
        Assert.Throws<ObjectDisposedException>(() => encoder.Encode(new short[320], new byte[100]));
    }

    [Fact]
    public void HandlesLeftToTheCollectorAreReleasedByTheirFinalizer()
    {
        // Opened and dropped without Dispose: each finalizer runs its close
        // export; a double release or a wrong export would crash the process.
        for (int i = 0; i < 50; i++)
        {
            OpenAndDrop();
        }
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        using var survivor = SpeexDecoder.Open(16000, 320);
        Assert.Equal(320, survivor.Decode(new byte[] { 1, 2, 3 }, new short[320]));
    }

    private static void OpenAndDrop()
    {
        _ = AudioEncoder.Open(AudioCodecKind.Opus, 48000, 1, 960);
        _ = AudioDecoder.Open(AudioCodecKind.Aac, 48000, 1, 1024);
        _ = AudioResampler.Open(48000, 2, ResamplerInputFormat.Float32);
        _ = SpeexEncoder.Open(16000, 320, 100, 8, true, true, true);
        _ = SpeexDecoder.Open(16000, 160);
        _ = VideoEncoder.Open(VideoCodec.H264, 32, 32, 30, 30, 30);
        _ = VideoDecoder.Open(VideoCodec.Hevc, 32, 32);
        _ = MJpegDecoder.Open(32, 32);
        _ = Bgra32ToI420Converter.Open(32, 32, 16, 16);
    }

}
