using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>Decodes one Speex frame per call to mono 16-bit PCM. One thread at a time.</summary>
public sealed unsafe class SpeexDecoder : IDisposable
{
    private readonly SpeexDecoderHandle _handle;

    private SpeexDecoder(SpeexDecoderHandle handle, int frameSize)
    {
        _handle = handle;
        FrameSize = frameSize;
    }

    /// <summary>Opens a decoder (SpeexDecoderInitialize2).</summary>
    /// <exception cref="CodecOpenException">The frame size is not the mode's.</exception>
    public static SpeexDecoder Open(int sampleRate, int frameSize) =>
        Wrap(QuelmoNative.SpeexDecoderInitialize2(sampleRate, frameSize), frameSize,
             nameof(QuelmoNative.SpeexDecoderInitialize2), $"{sampleRate}, {frameSize}");

    /// <summary>Opens a decoder with 20 ms frames (SpeexDecoderInitialize).</summary>
    /// <exception cref="CodecOpenException">The sample rate gives no valid frame size.</exception>
    public static SpeexDecoder Open(int sampleRate) =>
        Wrap(QuelmoNative.SpeexDecoderInitialize(sampleRate), sampleRate / 50,
             nameof(QuelmoNative.SpeexDecoderInitialize), $"{sampleRate}");

    private static SpeexDecoder Wrap(nint h, int frameSize, string export, string args)
    {
        if (h == 0)
        {
            throw new CodecOpenException(export, args);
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
    /// <exception cref="ArgumentException"><paramref name="pcm"/> is shorter than one frame.</exception>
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
