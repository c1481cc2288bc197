using System;
using Xunit;

namespace Quelmo.Codecs.Tests;

public class AudioCodecTests
{
    [Fact]
    public void OpusRoundTripGivesBlocksOfTheTone()
    {
        using var encoder = AudioEncoder.Open(AudioCodecKind.Opus, 48000, 2, 960);
        using var decoder = AudioDecoder.Open(AudioCodecKind.Opus, 48000, 2, 960);
        Assert.Equal(3832, encoder.MaxPacketBytes);
        var packet = new byte[encoder.MaxPacketBytes];
        var pcm = new short[decoder.BlockSamples];
        double lastRms = 0;
        for (int block = 0; block < 10; block++)
        {
            var input = Signals.Sine(960, 2, 440, 48000, block * 960);
            CodecResult encoded = encoder.Encode(input, packet);
            Assert.Equal(CodecStatus.Output, encoded.Status);
            CodecResult decoded = decoder.Decode(packet.AsSpan(0, encoded.Length), pcm);
            Assert.Equal(new CodecResult(CodecStatus.Output, 960 * 2), decoded);
            lastRms = Signals.Rms(pcm);
        }
        // 8000 peak: about 5657 RMS once the codec's priming has passed.
        Assert.InRange(lastRms, 4000, 7000);
    }

    [Fact]
    public void AacTellsNoPacketYetFromFailure()
    {
        using var encoder = AudioEncoder.Open(AudioCodecKind.Aac, 44100, 1, 1024);
        Assert.Equal(8192, encoder.MaxPacketBytes);
        var packet = new byte[encoder.MaxPacketBytes];
        // The encoder holds its first block back: success without a packet.
        Assert.Equal(CodecResult.NoOutput, encoder.Encode(Signals.Sine(1024, 1, 440, 44100), packet));
        Assert.Equal(CodecStatus.Output, encoder.Encode(Signals.Sine(1024, 1, 440, 44100, 1024), packet).Status);
        // A block of the wrong length is the native call's failure.
        Assert.Equal(CodecResult.Failed, encoder.Encode(new short[1023], packet));
        Assert.Equal(CodecResult.Failed, encoder.Encode(new short[1025], packet));
    }

    [Fact]
    public void OutputBuffersAreCheckedAgainstTheHeadersBounds()
    {
        using var aac = AudioEncoder.Open(AudioCodecKind.Aac, 48000, 2, 1024);
        Assert.Equal(8192 * 2, aac.MaxPacketBytes);
        Assert.Throws<ArgumentException>("packet", () => aac.Encode(new short[2048], new byte[8192 * 2 - 1]));
        using var decoder = AudioDecoder.Open(AudioCodecKind.Aac, 48000, 2, 1024);
        Assert.Throws<ArgumentException>("pcm", () => decoder.Decode(new byte[10], new short[2047]));
        // Nothing to decode: success without output, the PCM untouched.
        var pcm = new short[2048];
        pcm[0] = 7;
        Assert.Equal(CodecResult.NoOutput, decoder.Decode(ReadOnlySpan<byte>.Empty, pcm));
        Assert.Equal(7, pcm[0]);
    }

    [Theory]
    [InlineData(AudioCodecKind.Aac, 48000, 1, 960)]
    [InlineData(AudioCodecKind.Opus, 48000, 1, 1024)]
    [InlineData(AudioCodecKind.Opus, 48000, 3, 960)]
    public void RefusedOpensThrow(AudioCodecKind codec, int rate, int channels, int frame)
    {
        var e = Assert.Throws<CodecOpenException>(() => AudioEncoder.Open(codec, rate, channels, frame));
        Assert.Equal("AudioCodec_OpenEncoder", e.Export);
        Assert.Throws<CodecOpenException>(() => AudioDecoder.Open(codec, rate, channels, frame));
    }
}
