using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Encodes one frame of mono 16-bit PCM per call to one Speex frame, after
/// the optional preprocessor (noise suppression, gain control, voice-activity
/// detection). Narrowband with 160-sample frames, wideband with 320, both at
/// 16000 Hz. One thread at a time.
/// </summary>
public sealed unsafe class SpeexEncoder : IDisposable
{
    private readonly SpeexEncoderHandle _handle;

    private SpeexEncoder(SpeexEncoderHandle handle, int frameSize, int outputByteLimit)
    {
        _handle = handle;
        FrameSize = frameSize;
        OutputByteLimit = outputByteLimit;
    }

    /// <summary>Opens an encoder (SpeexEncoderInitialize2).</summary>
    /// <exception cref="CodecOpenException">The frame size is not the mode's, or a value is not positive.</exception>
    public static SpeexEncoder Open(int sampleRate, int frameSize, int outputByteLimit, int quality,
                                    bool vad, bool denoise, bool agc)
    {
        nint h = QuelmoNative.SpeexEncoderInitialize2(sampleRate, frameSize, outputByteLimit, quality,
                                                      Flag(vad), Flag(denoise), Flag(agc));
        return Wrap(h, frameSize, outputByteLimit, nameof(QuelmoNative.SpeexEncoderInitialize2),
                    $"{sampleRate}, {frameSize}, {outputByteLimit}, {quality}, {vad}, {denoise}, {agc}");
    }

    /// <summary>Opens an encoder with 20 ms frames and gain control on (SpeexEncoderInitialize).</summary>
    /// <exception cref="CodecOpenException">The sample rate gives no valid frame size.</exception>
    public static SpeexEncoder Open(int sampleRate, int outputByteLimit, int quality, bool vad, bool denoise)
    {
        nint h = QuelmoNative.SpeexEncoderInitialize(sampleRate, outputByteLimit, quality, Flag(vad), Flag(denoise));
        return Wrap(h, sampleRate / 50, outputByteLimit, nameof(QuelmoNative.SpeexEncoderInitialize),
                    $"{sampleRate}, {outputByteLimit}, {quality}, {vad}, {denoise}");
    }

    private static SpeexEncoder Wrap(nint h, int frameSize, int outputByteLimit, string export, string args)
    {
        if (h == 0)
        {
            throw new CodecOpenException(export, args);
        }
        return new SpeexEncoder(new SpeexEncoderHandle(h), frameSize, outputByteLimit);
    }

    private static int Flag(bool on) => on ? 1 : 0;

    /// <summary>The native object.</summary>
    public SpeexEncoderHandle Handle => _handle;

    /// <summary>Samples per frame.</summary>
    public int FrameSize { get; }

    /// <summary>Most bytes one frame is written as: the size of the output buffer.</summary>
    public int OutputByteLimit { get; }

    /// <summary>
    /// Encodes the first <see cref="FrameSize"/> samples of
    /// <paramref name="pcm"/>, which the preprocessor rewrites in place when
    /// VAD or denoise is on. Returns the bytes written, or 0 for a frame the
    /// VAD judged silent (output untouched).
    /// </summary>
    /// <exception cref="ArgumentException">A buffer is too small.</exception>
    public int Encode(Span<short> pcm, Span<byte> output)
    {
        BufferChecks.AtLeast(pcm.Length, FrameSize, nameof(pcm));
        BufferChecks.AtLeast(output.Length, OutputByteLimit, nameof(output));
        using var lease = new HandleLease(_handle);
        fixed (short* src = pcm)
        fixed (byte* dst = output)
        {
            return QuelmoNative.SpeexEncode(lease.Value, src, dst);
        }
    }

    /// <summary>Disposes the encoder.</summary>
    public void Dispose() => _handle.Dispose();
}
