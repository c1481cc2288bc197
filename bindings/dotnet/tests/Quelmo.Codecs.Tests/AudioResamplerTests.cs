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
