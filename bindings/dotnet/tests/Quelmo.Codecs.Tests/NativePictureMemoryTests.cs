using System;
using Xunit;

namespace Quelmo.Codecs.Tests;

// A plain decoder's own picture buffer lives outside the managed heap.
// scripts/test-dotnet.sh runs this class again under a 512 MB GC heap limit,
// where four decoders with managed buffers of the largest picture die.
public class NativePictureMemoryTests
{
    private const int W = 64, H = 48;

    [Fact]
    public void FourDecodersTakeTheirPicturesWithoutManagedBuffers()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 10);
        var packet = new byte[encoder.MaxPacketBytes];
        byte[] input = Pictures.Gradient(W, H, 4, 0);
        CodecResult encoded = encoder.EncodeBgra32(input, packet, keyFrame: true);
        Assert.True(encoded.HasOutput);

        var decoders = new VideoDecoder[4];
        long before = GC.GetAllocatedBytesForCurrentThread();
        try
        {
            for (int i = 0; i < decoders.Length; i++)
            {
                decoders[i] = VideoDecoder.Open(VideoCodec.H264, W, H);
                Assert.Equal(new CodecResult(CodecStatus.Output, W * H * 4),
                             decoders[i].DecodeBgra32(packet.AsSpan(0, encoded.Length)));
                Assert.Equal(W * H * 4, decoders[i].Picture.Length);
            }
            // Four buffers of the largest picture (143 MB each) cost the GC nothing.
            Assert.InRange(GC.GetAllocatedBytesForCurrentThread() - before, 0, 1 << 20);
        }
        finally
        {
            foreach (VideoDecoder? d in decoders)
            {
                d?.Dispose();
            }
        }
    }

    [Fact]
    public void CopyReportsTheSizeItNeeds()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 10);
        using var decoder = VideoDecoder.Open(VideoCodec.H264, W, H);
        Assert.True(decoder.Picture.IsEmpty);
        var packet = new byte[encoder.MaxPacketBytes];
        byte[] input = Pictures.Gradient(W, H, 3, 0);
        CodecResult encoded = encoder.EncodeBgr24(input, packet, keyFrame: true);
        Assert.True(decoder.DecodeBgr24(packet.AsSpan(0, encoded.Length)).HasOutput);

        var small = new byte[W * H * 3 - 1];
        Assert.False(decoder.TryCopyPicture(small, out int needed));
        Assert.Equal(W * H * 3, needed);
        Assert.All(small, b => Assert.Equal(0, b));
        var fits = new byte[needed];
        Assert.True(decoder.TryCopyPicture(fits, out int copied));
        Assert.Equal(needed, copied);
        Assert.True(decoder.Picture.SequenceEqual(fits));
        // A packet without a picture empties it.
        Assert.True(decoder.DecodeBgr24(ReadOnlySpan<byte>.Empty).IsFailed);
        Assert.Equal(0, decoder.PictureLength);
        decoder.Dispose();
        Assert.Throws<ObjectDisposedException>(() => decoder.DecodeBgr24(packet.AsSpan(0, encoded.Length)));
    }
}
