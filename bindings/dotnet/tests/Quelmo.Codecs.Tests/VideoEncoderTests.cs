using System;
using System.Linq;
using Xunit;

namespace Quelmo.Codecs.Tests;

public class VideoEncoderTests
{
    private const int W = 64, H = 48;

    private static int[] H264Types(byte[] packet, CodecResult r) =>
        Pictures.NalHeaders(packet, r.Length).Select(b => b & 0x1f).ToArray();

    [Fact]
    public void KeyFrameRequestsCrossAsOneByteBools()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 250, 23);
        Assert.Equal(W * H * 4 + 65536, encoder.MaxPacketBytes);
        var packet = new byte[encoder.MaxPacketBytes];
        bool[] keys = { true, false, false, true, false };
        for (int i = 0; i < keys.Length; i++)
        {
            CodecResult r = encoder.EncodeBgra32(Pictures.Gradient(W, H, 4, i), packet, keyFrame: keys[i]);
            Assert.Equal(CodecStatus.Output, r.Status);
            Assert.Equal(new byte[] { 0, 0, 0, 1 }, packet[..4]);
            int[] types = H264Types(packet, r);
            // 5 is an IDR slice, with its parameter sets (7, 8) in-band; 1 a P slice.
            Assert.Equal(keys[i], types.Contains(5));
            Assert.Equal(keys[i], types.Contains(7));
            Assert.Equal(!keys[i], types.Contains(1));
        }
    }

    [Fact]
    public void EveryInputLayoutEncodes()
    {
        using var bgr = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 30);
        using var i420 = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 30);
        var packet = new byte[bgr.MaxPacketBytes];
        Assert.True(bgr.EncodeBgr24(Pictures.Gradient(W, H, 3, 0), packet, true).HasOutput);
        Assert.True(i420.EncodeI420(new byte[W * H * 3 / 2], packet, true).HasOutput);
    }

    [Fact]
    public void FullChromaHevcDoublesThePacketBound()
    {
        using var encoder = VideoEncoder.Open(GpuVendor.Other, fullChroma: true, VideoCodec.Hevc, W, H, 30, 30, 30);
        Assert.True(encoder.FullChroma);
        Assert.Equal(W * H * 8 + 65536, encoder.MaxPacketBytes);
        var packet = new byte[encoder.MaxPacketBytes];
        CodecResult r = encoder.EncodeBgra32(Pictures.Gradient(W, H, 4, 0), packet, keyFrame: true);
        Assert.True(r.HasOutput);
        // HEVC: a VPS (type 32) opens the key frame.
        Assert.Equal(32, (Pictures.NalHeaders(packet, r.Length)[0] >> 1) & 0x3f);
        Assert.Throws<ArgumentException>("packet", () => encoder.EncodeBgra32(new byte[W * H * 4], new byte[W * H * 4 + 65536]));
    }

    [Fact]
    public void FramesAndPacketsAreCheckedBeforeTheNativeCall()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 30);
        var packet = new byte[encoder.MaxPacketBytes];
        Assert.Throws<ArgumentException>("frame", () => encoder.EncodeBgra32(new byte[W * H * 4 - 1], packet));
        Assert.Throws<ArgumentException>("frame", () => encoder.EncodeBgr24(new byte[W * H * 3 - 1], packet));
        Assert.Throws<ArgumentException>("frame", () => encoder.EncodeI420(new byte[W * H * 3 / 2 - 1], packet));
        Assert.Throws<ArgumentException>("packet", () => encoder.EncodeI420(new byte[W * H * 3 / 2], packet.AsSpan(1)));
    }

    [Fact]
    public void AnEncoderThatCannotOpenThrowsWithoutFallingBack()
    {
        // No NVIDIA device here: the vendor path fails instead of giving software.
        var e = Assert.Throws<CodecOpenException>(
            () => VideoEncoder.Open(GpuVendor.Nvidia, false, VideoCodec.H264, W, H, 30, 30, 23));
        Assert.Equal("VideoEncoderOpen2", e.Export);
        Assert.Throws<CodecOpenException>(() => VideoEncoder.Open(VideoCodec.H264, 0, H, 30, 30, 23));
    }

    [Fact]
    public void HardwareFrameEncoderOpensOnlyWithAVaapiDevice()
    {
        HwEncoder encoder;
        try
        {
            encoder = HwEncoder.Open(W, H, 2_000_000, 30);
        }
        catch (CodecOpenException e)
        {
            Assert.Equal("HwOpenEncoder", e.Export);
            return;
        }
        using (encoder)
        {
            var packet = new byte[encoder.MaxPacketBytes];
            Assert.True(encoder.SendFrame(new byte[W * H * 3 / 2]));
            Assert.True(encoder.ReceivePacket(packet).Succeeded);
            Assert.Throws<ArgumentException>("i420", () => encoder.SendFrame(new byte[W * H]));
        }
    }

    [Fact]
    public void AdapterListingAgreesWithItsCount()
    {
        if (!GraphicsAdapters.TryGetVendors(out GpuVendor[] vendors))
        {
            return;
        }
        unsafe
        {
            Assert.Equal(vendors.Length, Interop.QuelmoNative.GetCpuList(null));
        }
        Assert.All(vendors, v => Assert.True(Enum.IsDefined(v)));
    }
}
