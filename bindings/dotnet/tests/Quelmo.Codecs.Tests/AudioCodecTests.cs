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

    // 960 samples at 8000 Hz are 120 ms: the longest packet Opus has, which a
    // decoder opened for 120 ms (5760 samples at 48000 Hz) takes whole and one
    // opened for 20 ms refuses without writing.
    [Fact]
    public void DecoderOpenedFor120MsTakesTheLongestPacketsAndOneFor20MsRefusesThem()
    {
        using var encoder = AudioEncoder.Open(AudioCodecKind.Opus, 8000, 1, 960);
        using var decoder = AudioDecoder.Open(AudioCodecKind.Opus, 48000, 1, 5760);
        using var shortDecoder = AudioDecoder.Open(AudioCodecKind.Opus, 48000, 1, 960);
        Assert.Equal(5760, decoder.BlockSamples);
        Assert.Equal(5760 * 4, decoder.MaxPacketBytes);
        var packet = new byte[encoder.MaxPacketBytes];
        var pcm = new short[decoder.BlockSamples];
        var untouched = new short[shortDecoder.BlockSamples];
        for (int block = 0; block < 4; block++)
        {
            CodecResult encoded = encoder.Encode(Signals.Sine(960, 1, 440, 8000, block * 960), packet);
            Assert.Equal(CodecStatus.Output, encoded.Status);
            Assert.Equal(new CodecResult(CodecStatus.Output, 5760), decoder.Decode(packet.AsSpan(0, encoded.Length), pcm));
            Array.Fill(untouched, (short)7);
            Assert.True(shortDecoder.Decode(packet.AsSpan(0, encoded.Length), untouched).IsFailed);
            Assert.All(untouched, s => Assert.Equal(7, s));
        }
        Assert.InRange(Signals.Rms(pcm), 4000, 7000);

        // Shorter packets too: a 20 ms one decodes to its own 960 samples.
        using var encoder20 = AudioEncoder.Open(AudioCodecKind.Opus, 48000, 1, 960);
        CodecResult twenty = encoder20.Encode(Signals.Sine(960, 1, 440, 48000), packet);
        Assert.Equal(CodecStatus.Output, twenty.Status);
        Assert.Equal(new CodecResult(CodecStatus.Output, 960), decoder.Decode(packet.AsSpan(0, twenty.Length), pcm));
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
