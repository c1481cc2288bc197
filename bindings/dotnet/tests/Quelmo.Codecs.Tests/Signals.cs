using System;

namespace Quelmo.Codecs.Tests;

internal static class Signals
{
    /// <summary>Interleaved 16-bit sine, the same tone on every channel.</summary>
    public static short[] Sine(int samplesPerChannel, int channels, double hz, int sampleRate, int start = 0,
                               double amplitude = 8000)
    {
        var pcm = new short[samplesPerChannel * channels];
        for (int i = 0; i < samplesPerChannel; i++)
        {
            short v = (short)Math.Round(amplitude * Math.Sin(2 * Math.PI * hz * (start + i) / sampleRate));
            for (int c = 0; c < channels; c++)
            {
                pcm[i * channels + c] = v;
            }
        }
        return pcm;
    }

    public static double Rms(ReadOnlySpan<short> pcm)
    {
        double sum = 0;
        foreach (short s in pcm)
        {
            sum += (double)s * s;
        }
        return pcm.Length == 0 ? 0 : Math.Sqrt(sum / pcm.Length);
    }
}
