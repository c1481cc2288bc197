using System;
using System.Linq;
using Xunit;

namespace Quelmo.Codecs.Tests;

public class VideoDecoderTests
{
    private const int W = 64, H = 48;

    // One picture buffer for every test: the bound is the largest picture
    // any stream can claim, and untouched pages cost nothing.
    private static readonly byte[] Picture = GC.AllocateUninitializedArray<byte>(35651584 * 4);

    private static byte[] KeyFramePacket(VideoEncoder encoder, int frame)
    {
        var packet = new byte[encoder.MaxPacketBytes];
        CodecResult r = encoder.EncodeBgra32(Pictures.Gradient(W, H, 4, frame), packet, keyFrame: true);
        Assert.True(r.HasOutput);
        return packet[..r.Length];
    }

    [Theory]
    [InlineData(VideoCodec.H264)]
    [InlineData(VideoCodec.Hevc)]
    public void RoundTripKeepsTheBgraByteOrder(VideoCodec codec)
    {
        using var encoder = VideoEncoder.Open(codec, W, H, 30, 30, 10);
        using var decoder = VideoDecoder.Open(codec, W, H);
        byte[] input = Pictures.Gradient(W, H, 4, 0);
        var packet = new byte[encoder.MaxPacketBytes];
        CodecResult encoded = encoder.EncodeBgra32(input, packet, keyFrame: true);
        CodecResult decoded = decoder.DecodeBgra32(packet.AsSpan(0, encoded.Length), Picture);
        Assert.Equal(new CodecResult(CodecStatus.Output, W * H * 4), decoded);
        // Each channel comes back where it went in, within the codec's loss.
        for (int channel = 0; channel < 3; channel++)
        {
            double error = Enumerable.Range(0, W * H).Average(p => Math.Abs(input[p * 4 + channel] - Picture[p * 4 + channel]));
            Assert.InRange(error, 0, 8);
        }
        Assert.Equal(255, Picture[3]);
    }

    [Fact]
    public void ParameterSetsAloneGiveNoPictureYet()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 23);
        using var decoder = VideoDecoder.Open(GpuVendor.Other, VideoCodec.H264, W, H, threadCount: 1);
        byte[] packet = KeyFramePacket(encoder, 0);
        // Split before the IDR slice: its start code is the last 00 00 01 before a type-5 header.
        int idr = Enumerable.Range(0, packet.Length - 3)
            .First(i => packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1 && (packet[i + 3] & 0x1f) == 5);
        Assert.Equal(CodecResult.NoOutput, decoder.DecodeBgr24(packet.AsSpan(0, idr), Picture));
        Assert.Equal(new CodecResult(CodecStatus.Output, W * H * 3), decoder.DecodeBgr24(packet.AsSpan(idr), Picture));
        // An empty packet is refused.
        Assert.Equal(CodecResult.Failed, decoder.DecodeBgr24(ReadOnlySpan<byte>.Empty, Picture));
    }

    [Fact]
    public void PictureBuffersAreCheckedAgainstTheLargestPicture()
    {
        using var decoder = VideoDecoder.Open(VideoCodec.H264, W, H);
        Assert.Equal(35651584 * 3, decoder.MaxPictureBytesBgr24);
        Assert.Equal(35651584 * 4, decoder.MaxPictureBytesBgra32);
        // Sized for this stream is not enough: the stream decides its size.
        Assert.Throws<ArgumentException>("picture", () => decoder.DecodeBgra32(new byte[16], new byte[W * H * 4]));
        Assert.Throws<ArgumentException>("picture", () => decoder.DecodeBgra32(new byte[16], Span<byte>.Empty));
        Assert.Throws<ArgumentException>("picture",
            () => decoder.DecodeBgr24(new byte[16], Picture.AsSpan(0, decoder.MaxPictureBytesBgr24 - 1)));
    }

    [Fact]
    public void VendorWithoutADecoderThrowsAndWindowCallsOnAPlainDecoderDoNothing()
    {
        var e = Assert.Throws<CodecOpenException>(() => VideoDecoder.Open(GpuVendor.Amd, VideoCodec.H264, W, H));
        Assert.Equal("VideoDecoderOpen2", e.Export);
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 23);
        using var decoder = VideoDecoder.Open(VideoCodec.H264, W, H);
        Assert.False(decoder.IsWindowDecoder);
        decoder.ChangeRenderRegion(10, 20, 32, 24);
        decoder.ChangeWindow(0x1234);
        decoder.Refresh();
        Assert.Equal(0, decoder.Window);
        Assert.True(decoder.DecodeBgr24(KeyFramePacket(encoder, 0), Picture).HasOutput);
    }
}
