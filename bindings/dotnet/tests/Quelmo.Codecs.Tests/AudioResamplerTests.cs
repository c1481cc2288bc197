using System;
using System.Linq;
using Xunit;

namespace Quelmo.Codecs.Tests;

public class AudioResamplerTests
{
    [Fact]
    public void SixteenKilohertzMonoPassesThroughUnchanged()
    {
        using var resampler = AudioResampler.Open(16000, 1, ResamplerInputFormat.Int16);
        Assert.Equal(160, resampler.InputBlockSamples);
        var output = new short[AudioResampler.OutputSamples];
        for (int block = 0; block < 3; block++)
        {
            var input = Signals.Sine(160, 1, 300, 16000, block * 160);
            Assert.True(resampler.Resample(input, output));
            Assert.Equal(input, output);
        }
    }

    [Fact]
    public void FloatStereoAt48kBecomes160MonoSamples()
    {
        using var resampler = AudioResampler.Open(48000, 2, ResamplerInputFormat.Float32);
        Assert.Equal(960, resampler.InputBlockSamples);
        var output = new short[AudioResampler.OutputSamples];
        for (int block = 0; block < 5; block++)
        {
            float[] input = Signals.Sine(480, 2, 500, 48000, block * 480).Select(s => s / 32768f).ToArray();
            Assert.True(resampler.Resample(input, output));
        }
        Assert.InRange(Signals.Rms(output), 4000, 7000);
    }

    // A sentinel no 8000-peak tone reaches: any left after a call is a sample
    // the call did not write.
    [Theory]
    [InlineData(48000, 16)]
    [InlineData(22050, 16)] // 220-sample blocks, each taken as 10 ms
    [InlineData(8000, 32)]
    public void EveryCallWritesAllSamplesAndTheStreamStartsWithTheFiltersDelayInSilence(int rate, int delay)
    {
        const short sentinel = 0x7A5A;
        using var resampler = AudioResampler.Open(rate, 1, ResamplerInputFormat.Int16);
        int block = resampler.InputBlockSamples;
        Assert.Equal(rate / 100, block);
        var output = new short[AudioResampler.OutputSamples];
        for (int call = 0; call < 20; call++)
        {
            Array.Fill(output, sentinel);
            Assert.True(resampler.Resample(Signals.Sine(block, 1, 500, rate, call * block), output));
            Assert.DoesNotContain(sentinel, output);
            if (call == 0)
            {
                Assert.All(output[..delay], s => Assert.Equal(0, s));
                Assert.NotEqual(0, output[delay + 4]);
            }
        }
        Assert.InRange(Signals.Rms(output), 5000, 6300);
    }

    [Fact]
    public void BuffersAndFormatAreCheckedBeforeTheNativeCall()
    {
        using var resampler = AudioResampler.Open(44100, 2, ResamplerInputFormat.Int16);
        Assert.Equal(882, resampler.InputBlockSamples);
        Assert.Throws<ArgumentException>("input", () => resampler.Resample(new short[881], new short[160]));
        Assert.Throws<ArgumentException>("output", () => resampler.Resample(new short[882], new short[159]));
        Assert.Throws<ArgumentException>("input", () => resampler.Resample(new float[882], new short[160]));
        Assert.Throws<CodecOpenException>(() => AudioResampler.Open(48000, 1, (ResamplerInputFormat)24));
    }
}
