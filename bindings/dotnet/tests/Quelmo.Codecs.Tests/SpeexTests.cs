using System;
using Quelmo.Codecs.Interop;
using Xunit;

namespace Quelmo.Codecs.Tests;

public unsafe class SpeexTests
{
    [Theory]
    [InlineData(16000, 160)] // narrowband
    [InlineData(16000, 320)] // wideband
    [InlineData(8000, 160)] // narrowband, 20 ms frames
    public void RoundTripRestoresTheTone(int rate, int frameSize)
    {
        using var encoder = SpeexEncoder.Open(rate, frameSize, 200, 8, vad: false, denoise: false, agc: false);
        using var decoder = SpeexDecoder.Open(rate, frameSize);
        var packet = new byte[encoder.OutputByteLimit];
        var pcm = new short[decoder.FrameSize];
        for (int frame = 0; frame < 10; frame++)
        {
            var input = Signals.Sine(frameSize, 1, 400, rate, frame * frameSize);
            int bytes = encoder.Encode(input, packet);
            Assert.InRange(bytes, 1, encoder.OutputByteLimit);
            Assert.Equal(frameSize, decoder.Decode(packet.AsSpan(0, bytes), pcm));
        }
        Assert.InRange(Signals.Rms(pcm), 3000, 8000);
    }

    [Fact]
    public void ShortFormsOpenTwentyMillisecondFrames()
    {
        using var encoder = SpeexEncoder.Open(16000, 100, 8, vad: false, denoise: false);
        using var decoder = SpeexDecoder.Open(16000);
        Assert.Equal(320, encoder.FrameSize);
        Assert.Equal(320, decoder.FrameSize);
        // 8000 Hz / 50 is 160 samples: the narrowband mode's frame.
        using var telephony = SpeexDecoder.Open(8000);
        Assert.Equal(160, telephony.FrameSize);
        Assert.Throws<CodecOpenException>(() => SpeexDecoder.Open(32000));
        Assert.Throws<CodecOpenException>(() => SpeexEncoder.Open(16000, 100, 200, 8, false, false, false));
    }

    [Fact]
    public void SilenceUnderVadGivesNoBytesAndTheOutputIsUntouched()
    {
        using var encoder = SpeexEncoder.Open(16000, 320, 100, 8, vad: true, denoise: true, agc: false);
        var output = new byte[100];
        output.AsSpan().Fill(0xAB);
        int bytes = 0;
        for (int frame = 0; frame < 20; frame++)
        {
            bytes += encoder.Encode(new short[320], output);
        }
        Assert.Equal(0, bytes);
        Assert.All(output, b => Assert.Equal(0xAB, b));
    }

    [Fact]
    public void SecondFormsAgreeWithTheFirstThroughTheirArgumentOrder()
    {
        using var a = SpeexEncoder.Open(16000, 320, 200, 8, false, false, false);
        using var b = SpeexEncoder.Open(16000, 320, 200, 8, false, false, false);
        using var da = SpeexDecoder.Open(16000, 320);
        using var db = SpeexDecoder.Open(16000, 320);
        var pa = new byte[200];
        var pb = new byte[200];
        var sa = new short[320];
        var sb = new short[320];
        for (int frame = 0; frame < 3; frame++)
        {
            var input = Signals.Sine(320, 1, 700, 16000, frame * 320);
            int na = a.Encode(input, pa);
            int nb;
            fixed (short* pcm = input)
            fixed (byte* outp = pb)
            {
                nb = QuelmoNative.SpeexEncode2(b.Handle.DangerousGetHandle(), pcm, outp);
            }
            Assert.Equal(pa.AsSpan(0, na).ToArray(), pb.AsSpan(0, nb).ToArray());
            Assert.Equal(320, da.Decode(pa.AsSpan(0, na), sa));
            fixed (byte* data = pa)
            fixed (short* pcm = sb)
            {
                Assert.Equal(320, QuelmoNative.SpeexDecode2(db.Handle.DangerousGetHandle(), data, na, pcm));
            }
            Assert.Equal(sa, sb);
        }
    }

    [Fact]
    public void BuffersAreCheckedAgainstFrameSizeAndOutputLimit()
    {
        using var encoder = SpeexEncoder.Open(16000, 160, 50, 8, false, false, false);
        using var decoder = SpeexDecoder.Open(16000, 160);
        Assert.Throws<ArgumentException>("pcm", () => encoder.Encode(new short[159], new byte[50]));
        Assert.Throws<ArgumentException>("output", () => encoder.Encode(new short[160], new byte[49]));
        Assert.Throws<ArgumentException>("pcm", () => decoder.Decode(new byte[10], new short[159]));
    }
}
