using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Encodes blocks of interleaved signed 16-bit PCM to AAC or Opus packets,
/// one block in and at most one packet out per call. One thread at a time.
/// </summary>
public sealed unsafe class AudioEncoder : IDisposable
{
    private readonly AudioCodecHandle _handle;

    private AudioEncoder(AudioCodecHandle handle, AudioCodecKind codec, int sampleRate, int channels, int frameSamples)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.AudioCodec(codec, encoder: true));
        Codec = codec;
        SampleRate = sampleRate;
        Channels = channels;
        FrameSamples = frameSamples;
    }

    /// <summary>Opens an encoder.</summary>
    /// <exception cref="CodecOpenException">The codec refused the settings.</exception>
    /// <param name="codec">AAC or Opus.</param>
    /// <param name="sampleRate">Samples per second.</param>
    /// <param name="channels">Interleaved channels: AAC 1, 2, 4, 5, 6 or 8; Opus 1 or 2.</param>
    /// <param name="frameSamples">Samples per channel in one block: AAC 1024; Opus a duration of 2.5, 5, 10, 20, 40, 60, 80, 100 or 120 ms at the sample rate, at most 960 samples (20 ms at 48000 Hz).</param>
    /// <returns>The open encoder.</returns>
    public static AudioEncoder Open(AudioCodecKind codec, int sampleRate, int channels, int frameSamples)
    {
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.AudioCodec_OpenEncoder));
        nint h = QuelmoNative.AudioCodec_OpenEncoder((int)codec, sampleRate, channels, frameSamples);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.AudioCodec_OpenEncoder),
                                         $"{codec}, {sampleRate}, {channels}, {frameSamples}",
                                         OpenChecks.Audio(codec, true, sampleRate, channels, frameSamples));
        }
        return new AudioEncoder(new AudioCodecHandle(h), codec, sampleRate, channels, frameSamples);
    }

    /// <summary>The native object.</summary>
    public AudioCodecHandle Handle => _handle;

    /// <summary>AAC or Opus.</summary>
    public AudioCodecKind Codec { get; }

    /// <summary>Samples per second.</summary>
    public int SampleRate { get; }

    /// <summary>Interleaved channels.</summary>
    public int Channels { get; }

    /// <summary>Samples per channel in one block.</summary>
    public int FrameSamples { get; }

    /// <summary>Samples (all channels) in one block: what <see cref="Encode"/> takes.</summary>
    public int BlockSamples => Channels * FrameSamples;

    /// <summary>The size a packet buffer must have.</summary>
    public int MaxPacketBytes => Codec == AudioCodecKind.Aac
        ? QuelmoNative.AacMaxPacketBytesPerChannel * Channels
        : QuelmoNative.OpusMaxPacketBytes;

    /// <summary>
    /// Encodes one block of exactly <see cref="BlockSamples"/> samples into
    /// <paramref name="packet"/>. The AAC encoder holds its first block back
    /// (no output). Any other block length fails.
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="packet"/> is shorter than <see cref="MaxPacketBytes"/>.</exception>
    /// <param name="pcm">Exactly <see cref="BlockSamples"/> interleaved samples.</param>
    /// <param name="packet">At least <see cref="MaxPacketBytes"/> bytes.</param>
    /// <returns>Failed, NoOutput (AAC's first block), or Output with the packet's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult Encode(ReadOnlySpan<short> pcm, Span<byte> packet)
    {
        BufferChecks.AtLeast(packet.Length, MaxPacketBytes, nameof(packet));
        // A count the native call refuses stands for any length that cannot be one block.
        int byteCount = pcm.Length <= int.MaxValue / 2 ? pcm.Length * 2 : -1;
        int length = 0;
        using var lease = new HandleLease(_handle);
        fixed (short* src = pcm)
        fixed (byte* dst = packet)
        {
            bool ok = QuelmoNative.AudioCodec_Encode(lease.Value, (byte*)src, byteCount, dst, &length);
            return CodecResult.FromNative(ok, length);
        }
    }

    /// <summary>Closes the encoder.</summary>
    public void Dispose() => _handle.Dispose();
}
