using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>How the resampler reads its input.</summary>
public enum ResamplerInputFormat
{
    /// <summary>Interleaved signed 16-bit samples.</summary>
    Int16 = 16,
    /// <summary>Interleaved 32-bit floats.</summary>
    Float32 = 32,
}

/// <summary>
/// Turns 10 ms blocks of any rate and channel count into 10 ms of 16 kHz
/// mono signed 16-bit PCM: every call writes all 160 samples. The filter's
/// history carries from block to block, so a stream starts with the filter's
/// delay in silence (16 samples from 22050 Hz up, 32 at 8000 Hz, whole blocks
/// at a few kHz). One thread at a time.
/// </summary>
public sealed unsafe class AudioResampler : IDisposable
{
    /// <summary>Samples in every output block.</summary>
    public const int OutputSamples = 160;

    private readonly AudioResamplerHandle _handle;

    private AudioResampler(AudioResamplerHandle handle, int sampleRate, int channels, ResamplerInputFormat format)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.Resampler);
        InputSampleRate = sampleRate;
        InputChannels = channels;
        InputFormat = format;
    }

    /// <summary>Opens a resampler for the given input.</summary>
    /// <exception cref="CodecOpenException">The rate is below 100 or above 768000 Hz, the format is neither 16 nor 32, or the converter refused the input.</exception>
    /// <param name="inputSampleRate">
    /// Input samples per second, 100 to 768000. A block is rate / 100 samples
    /// (integer division) and counts as exactly 10 ms: at a rate that is not a
    /// multiple of 100 the pitch falls by (rate / 100 * 100) / rate, 0.23% at
    /// 11025 and 22050 Hz, and the output keeps pace with the calls.
    /// </param>
    /// <param name="inputChannels">Interleaved input channels (mixed down to mono).</param>
    /// <param name="format">16-bit or float input.</param>
    /// <returns>The open resampler.</returns>
    public static AudioResampler Open(int inputSampleRate, int inputChannels, ResamplerInputFormat format)
    {
        nint h = QuelmoNative.AudioResamplerOpen(inputSampleRate, inputChannels, (int)format);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.AudioResamplerOpen),
                                         $"{inputSampleRate}, {inputChannels}, {(int)format}",
                                         OpenChecks.Resampler(inputSampleRate, inputChannels, (int)format));
        }
        return new AudioResampler(new AudioResamplerHandle(h), inputSampleRate, inputChannels, format);
    }

    /// <summary>The native object.</summary>
    public AudioResamplerHandle Handle => _handle;

    /// <summary>Input samples per second.</summary>
    public int InputSampleRate { get; }

    /// <summary>Interleaved input channels.</summary>
    public int InputChannels { get; }

    /// <summary>16-bit or float input.</summary>
    public ResamplerInputFormat InputFormat { get; }

    /// <summary>Samples (all channels) of one 10 ms input block.</summary>
    public int InputBlockSamples => InputSampleRate / 100 * InputChannels;

    /// <summary>
    /// Converts one 10 ms block of 16-bit input into the first
    /// <see cref="OutputSamples"/> samples of <paramref name="output"/>, all
    /// of them written, the first block's included. False on failure.
    /// </summary>
    /// <exception cref="ArgumentException">The resampler reads floats, or a buffer is too small.</exception>
    /// <param name="input">At least <see cref="InputBlockSamples"/> 16-bit samples.</param>
    /// <param name="output">At least <see cref="OutputSamples"/> samples.</param>
    /// <returns>True on success.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool Resample(ReadOnlySpan<short> input, Span<short> output)
    {
        RequireFormat(ResamplerInputFormat.Int16);
        fixed (short* src = input)
        {
            return Run((byte*)src, input.Length, output);
        }
    }

    /// <summary>Converts one 10 ms block of float input (see the 16-bit overload).</summary>
    /// <exception cref="ArgumentException">The resampler reads 16-bit samples, or a buffer is too small.</exception>
    /// <param name="input">At least <see cref="InputBlockSamples"/> float samples.</param>
    /// <param name="output">At least <see cref="OutputSamples"/> samples.</param>
    /// <returns>True on success.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool Resample(ReadOnlySpan<float> input, Span<short> output)
    {
        RequireFormat(ResamplerInputFormat.Float32);
        fixed (float* src = input)
        {
            return Run((byte*)src, input.Length, output);
        }
    }

    private bool Run(byte* input, int inputSamples, Span<short> output)
    {
        BufferChecks.AtLeast(inputSamples, InputBlockSamples, "input");
        BufferChecks.AtLeast(output.Length, OutputSamples, nameof(output));
        using var lease = new HandleLease(_handle);
        fixed (short* dst = output)
        {
            return QuelmoNative.AudioResamplerAction10ms(lease.Value, input, 0, (byte*)dst);
        }
    }

    private void RequireFormat(ResamplerInputFormat format)
    {
        if (InputFormat != format)
        {
            throw new ArgumentException($"this resampler reads {InputFormat} input, not {format}.", "input");
        }
    }

    /// <summary>Closes the resampler.</summary>
    public void Dispose() => _handle.Dispose();
}
