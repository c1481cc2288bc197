using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Encodes one frame of mono 16-bit PCM per call to one Speex frame, after
/// the optional preprocessor (noise suppression, gain control, voice-activity
/// detection). Narrowband codes 160-sample frames, wideband 320: 16000 Hz
/// takes either, 8000 Hz narrowband (20 ms frames). One thread at a time: a
/// call entered while another runs throws <see cref="InvalidOperationException"/>.
/// </summary>
public sealed unsafe class SpeexEncoder : IDisposable
{
    private readonly SpeexEncoderHandle _handle;

    private SpeexEncoder(SpeexEncoderHandle handle, int frameSize, int outputByteLimit)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.Speex);
        FrameSize = frameSize;
        OutputByteLimit = outputByteLimit;
    }

    /// <summary>
    /// The most bytes one frame takes in the mode the arguments choose, at
    /// <paramref name="quality"/>: the smallest output byte limit
    /// <see cref="Open(int, int, int, int, bool, bool, bool)"/> accepts.
    /// </summary>
    /// <param name="sampleRate">Samples per second (8000 or 16000).</param>
    /// <param name="frameSize">Samples per frame, choosing the mode as <see cref="Open(int, int, int, int, bool, bool, bool)"/> does: 160 narrowband, 320 wideband.</param>
    /// <param name="quality">Speex quality 0 to 10 (values outside are clamped by the codec).</param>
    /// <returns>Bytes of the largest frame: narrowband 6 to 62, wideband 10 to 106.</returns>
    /// <exception cref="ArgumentOutOfRangeException">A value is not positive, or neither mode codes <paramref name="frameSize"/> samples (the open refuses these).</exception>
    public static int MaxFrameBytes(int sampleRate, int frameSize, int quality)
    {
        bool narrowband = SpeexFrames.Narrowband(sampleRate, frameSize)
            ?? throw new ArgumentOutOfRangeException(sampleRate <= 0 ? nameof(sampleRate) : nameof(frameSize),
                                                     sampleRate <= 0 ? sampleRate : frameSize,
                                                     "no Speex mode codes these: frames are 160 samples (narrowband) or 320 (wideband).");
        return SpeexFrames.MaxFrameBytes(narrowband, quality);
    }

    /// <summary>Opens an encoder (SpeexEncoderInitialize2).</summary>
    /// <param name="sampleRate">Samples per second: 16000 (narrowband or wideband) or 8000 (narrowband, 20 ms frames).</param>
    /// <param name="frameSize">
    /// Samples per frame, choosing the mode: sample rate / frame size = 100
    /// chooses narrowband, which codes 160 samples, any other quotient
    /// wideband, which codes 320; when the chosen mode does not code the
    /// frame size and the other does, the other mode (so 160 is always
    /// narrowband, 320 wideband). Any other frame size is refused.
    /// </param>
    /// <param name="outputByteLimit">
    /// Most bytes one encoded frame is written as, and so the size of every
    /// output buffer. It must hold the largest frame of the mode at
    /// <paramref name="quality"/> (<see cref="MaxFrameBytes"/>; 106 bytes cover
    /// every mode and quality): the native encoder cuts a longer frame at the
    /// limit, and a cut frame decodes to noise.
    /// </param>
    /// <param name="quality">
    /// Speex quality, 0 (lowest bit rate) to 10 (highest; values outside are
    /// clamped): narrowband spends 6 to 62 bytes per frame (at 16000 Hz 10 ms,
    /// 4.8 to 49.6 kbit/s; at 8000 Hz 20 ms, 2.4 to 24.8 kbit/s), wideband 10
    /// to 106 bytes per frame (at 16000 Hz 20 ms, 4 to 42.4 kbit/s).
    /// </param>
    /// <param name="vad">Voice-activity detection: a frame judged silent encodes to nothing.</param>
    /// <param name="denoise">Noise suppression.</param>
    /// <param name="agc">Automatic gain control (only with <paramref name="vad"/> or <paramref name="denoise"/> on does the preprocessor run).</param>
    /// <returns>The open encoder.</returns>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="outputByteLimit"/> is positive but smaller than the mode's largest frame at <paramref name="quality"/>.</exception>
    /// <exception cref="CodecOpenException">Neither mode codes the frame size, or a value is not positive (<see cref="CodecOpenException.Reason"/> says which).</exception>
    public static SpeexEncoder Open(int sampleRate, int frameSize, int outputByteLimit, int quality,
                                    bool vad, bool denoise, bool agc)
    {
        RequireLimit(sampleRate, frameSize, outputByteLimit, quality);
        nint h = QuelmoNative.SpeexEncoderInitialize2(sampleRate, frameSize, outputByteLimit, quality,
                                                      Flag(vad), Flag(denoise), Flag(agc));
        return Wrap(h, sampleRate, frameSize, outputByteLimit, nameof(QuelmoNative.SpeexEncoderInitialize2),
                    $"{sampleRate}, {frameSize}, {outputByteLimit}, {quality}, {vad}, {denoise}, {agc}");
    }

    /// <summary>
    /// Opens an encoder with 20 ms frames (sample rate / 50 samples) and gain
    /// control on (SpeexEncoderInitialize). Works at 8000 Hz (160 samples,
    /// narrowband) and 16000 Hz (320 samples, wideband): the modes code 160-
    /// and 320-sample frames, which are 20 ms at those rates alone, so every
    /// other rate is refused.
    /// </summary>
    /// <param name="sampleRate">8000 or 16000.</param>
    /// <param name="outputByteLimit">Most bytes of one frame; at least <see cref="MaxFrameBytes"/> (<paramref name="sampleRate"/>, <paramref name="sampleRate"/> / 50, <paramref name="quality"/>).</param>
    /// <param name="quality">Speex quality 0 to 10 (see the long form).</param>
    /// <param name="vad">Voice-activity detection.</param>
    /// <param name="denoise">Noise suppression.</param>
    /// <returns>The open encoder.</returns>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="outputByteLimit"/> is positive but smaller than the mode's largest frame at <paramref name="quality"/>.</exception>
    /// <exception cref="CodecOpenException">The sample rate is not 8000 or 16000, or the limit is not positive.</exception>
    public static SpeexEncoder Open(int sampleRate, int outputByteLimit, int quality, bool vad, bool denoise)
    {
        RequireLimit(sampleRate, sampleRate / 50, outputByteLimit, quality);
        nint h = QuelmoNative.SpeexEncoderInitialize(sampleRate, outputByteLimit, quality, Flag(vad), Flag(denoise));
        return Wrap(h, sampleRate, sampleRate / 50, outputByteLimit, nameof(QuelmoNative.SpeexEncoderInitialize),
                    $"{sampleRate}, {outputByteLimit}, {quality}, {vad}, {denoise}");
    }

    private static void RequireLimit(int sampleRate, int frameSize, int outputByteLimit, int quality)
    {
        // Arguments no mode codes and a limit that is not positive are the
        // native open's to refuse.
        if (SpeexFrames.Narrowband(sampleRate, frameSize) is not bool narrowband || outputByteLimit <= 0)
        {
            return;
        }
        int needed = SpeexFrames.MaxFrameBytes(narrowband, quality);
        if (outputByteLimit < needed)
        {
            throw new ArgumentOutOfRangeException(nameof(outputByteLimit), outputByteLimit,
                $"a {SpeexFrames.ModeName(narrowband)} frame at quality {quality} takes up to {needed} bytes; " +
                "a smaller limit cuts frames, which then decode to noise.");
        }
    }

    private static SpeexEncoder Wrap(nint h, int sampleRate, int frameSize, int outputByteLimit, string export, string args)
    {
        if (h == 0)
        {
            throw new CodecOpenException(export, args, OpenChecks.Speex(sampleRate, frameSize, outputByteLimit));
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
    /// VAD or denoise is on.
    /// </summary>
    /// <param name="pcm">At least <see cref="FrameSize"/> mono 16-bit samples.</param>
    /// <param name="output">At least <see cref="OutputByteLimit"/> bytes.</param>
    /// <returns>The bytes written, or 0 for a frame the VAD judged silent (output untouched).</returns>
    /// <exception cref="ArgumentException">A buffer is too small.</exception>
    /// <exception cref="ObjectDisposedException">The encoder is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this encoder.</exception>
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

    /// <summary>Disposes the encoder; later calls throw <see cref="ObjectDisposedException"/>.</summary>
    public void Dispose() => _handle.Dispose();
}
