using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Decodes one Speex frame per call to mono 16-bit PCM. One thread at a time:
/// a call entered while another runs throws <see cref="InvalidOperationException"/>.
/// </summary>
public sealed unsafe class SpeexDecoder : IDisposable
{
    private readonly SpeexDecoderHandle _handle;

    private SpeexDecoder(SpeexDecoderHandle handle, int frameSize)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.Speex);
        FrameSize = frameSize;
    }

    /// <summary>Opens a decoder (SpeexDecoderInitialize2).</summary>
    /// <param name="sampleRate">Samples per second: 16000 (narrowband or wideband) or 8000 (narrowband).</param>
    /// <param name="frameSize">Samples per frame, choosing the mode as the encoder's does: 160 narrowband, 320 wideband.</param>
    /// <returns>The open decoder.</returns>
    /// <exception cref="CodecOpenException">Neither mode codes the frame size, or a value is not positive (<see cref="CodecOpenException.Reason"/> says which).</exception>
    public static SpeexDecoder Open(int sampleRate, int frameSize) =>
        Wrap(QuelmoNative.SpeexDecoderInitialize2(sampleRate, frameSize), sampleRate, frameSize,
             nameof(QuelmoNative.SpeexDecoderInitialize2), $"{sampleRate}, {frameSize}");

    /// <summary>
    /// Opens a decoder with 20 ms frames, sample rate / 50 samples
    /// (SpeexDecoderInitialize). Works at 8000 Hz (160 samples, narrowband)
    /// and 16000 Hz (320 samples, wideband): those are the modes' frames, and
    /// 20 ms at those rates alone, so every other rate is refused.
    /// </summary>
    /// <param name="sampleRate">8000 or 16000.</param>
    /// <returns>The open decoder.</returns>
    /// <exception cref="CodecOpenException">The sample rate is not 8000 or 16000.</exception>
    public static SpeexDecoder Open(int sampleRate) =>
        Wrap(QuelmoNative.SpeexDecoderInitialize(sampleRate), sampleRate, sampleRate / 50,
             nameof(QuelmoNative.SpeexDecoderInitialize), $"{sampleRate}");

    private static SpeexDecoder Wrap(nint h, int sampleRate, int frameSize, string export, string args)
    {
        if (h == 0)
        {
            throw new CodecOpenException(export, args, OpenChecks.Speex(sampleRate, frameSize, 1));
        }
        return new SpeexDecoder(new SpeexDecoderHandle(h), frameSize);
    }

    /// <summary>The native object.</summary>
    public SpeexDecoderHandle Handle => _handle;

    /// <summary>Samples per frame: what every decode writes.</summary>
    public int FrameSize { get; }

    /// <summary>
    /// Decodes the first frame of <paramref name="packet"/> into the first
    /// <see cref="FrameSize"/> samples of <paramref name="pcm"/> and returns
    /// that count. A damaged or empty packet still yields a frame.
    /// </summary>
    /// <param name="packet">One encoded frame (what the encoder wrote); may be empty.</param>
    /// <param name="pcm">At least <see cref="FrameSize"/> samples.</param>
    /// <returns><see cref="FrameSize"/>, the samples written.</returns>
    /// <exception cref="ArgumentException"><paramref name="pcm"/> is shorter than one frame.</exception>
    /// <exception cref="ObjectDisposedException">The decoder is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this decoder.</exception>
    public int Decode(ReadOnlySpan<byte> packet, Span<short> pcm)
    {
        BufferChecks.AtLeast(pcm.Length, FrameSize, nameof(pcm));
        using var lease = new HandleLease(_handle);
        fixed (byte* src = packet)
        fixed (short* dst = pcm)
        {
            return QuelmoNative.SpeexDecode(lease.Value, packet.Length, src, dst);
        }
    }

    /// <summary>Disposes the decoder.</summary>
    public void Dispose() => _handle.Dispose();
}
