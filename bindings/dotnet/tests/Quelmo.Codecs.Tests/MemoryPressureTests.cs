using System;
using System.IO;
using Xunit;

namespace Quelmo.Codecs.Tests;

// Alone, after every other test: it reads the process's resident memory.
[CollectionDefinition(Name, DisableParallelization = true)]
public sealed class ResidentMemoryCollection
{
    public const string Name = "resident memory";
}

// Decoders left undisposed hold native memory the garbage collector cannot
// see unless the binding reports it: without that, hundreds of them reach
// gigabytes with no collection at all.
[Collection(ResidentMemoryCollection.Name)]
public class MemoryPressureTests
{
    private const int W = 640, H = 480;

    private static long Resident() => long.Parse(File.ReadAllText("/proc/self/statm").Split(' ')[1]) * Environment.SystemPageSize;

    private static byte[] KeyFrame()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, W, H, 30, 30, 20);
        var packet = new byte[encoder.MaxPacketBytes];
        CodecResult r = encoder.EncodeBgra32(Pictures.Gradient(W, H, 4, 0), packet, keyFrame: true);
        Assert.True(r.HasOutput);
        return packet[..r.Length];
    }

    // Opens count decoders, decodes one picture with each and drops them.
    // Unreported, 300 plain ones grew resident memory by 460 MiB and 120
    // window ones by 1.66 GiB, with no full collection; reported, by 60 MiB
    // and 10 MiB.
    private static void DropUndisposed(Func<VideoDecoder> open, Action<VideoDecoder, byte[]> decode, int count)
    {
        byte[] packet = KeyFrame();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        long start = Resident(), peak = 0;
        int collections = GC.CollectionCount(2);
        for (int i = 0; i < count; i++)
        {
            decode(open(), packet);
            peak = Math.Max(peak, Resident() - start);
        }
        Assert.True(GC.CollectionCount(2) > collections, "no full collection while the decoders piled up");
        Assert.InRange(peak, 0, 150L << 20);
    }

    [Fact]
    public void UndisposedPlainDecodersAreCollectedBeforeTheyPileUp() =>
        DropUndisposed(() => VideoDecoder.Open(VideoCodec.H264, W, H),
                       (d, p) => Assert.True(d.DecodeBgra32(p).HasOutput), 300);

    [Fact]
    public void UndisposedWindowDecodersAreCollectedBeforeTheyPileUp()
    {
        using var x = new XServer();
        using var window = new XWindow(x.Display, 0, 0, W, H);
        DropUndisposed(() => VideoDecoder.OpenWindow(window.Handle, VideoCodec.H264, W, H),
                       (d, p) => Assert.False(d.DecodeBgr24(p, default).IsFailed), 120);
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    [Fact]
    public void ThePressureFollowsTheStreamAndGoesWithTheHandle()
    {
        byte[] packet = KeyFrame();
        var decoder = VideoDecoder.Open(VideoCodec.H264, 64, 48);
        long opened = decoder.Handle.MemoryPressure;
        Assert.True(opened > 0);
        // The stream is larger than the opening said, and the picture stays in the decoder's own buffer.
        Assert.True(decoder.DecodeBgra32(packet).HasOutput);
        Assert.InRange(decoder.Handle.MemoryPressure, opened + W * H * 4 + (W * H - 64 * 48) * 4L, long.MaxValue);
        decoder.Dispose();
        Assert.Equal(0, decoder.Handle.MemoryPressure);
        decoder.Dispose();
        Assert.Equal(0, decoder.Handle.MemoryPressure);
    }
}
