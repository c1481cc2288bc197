using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Decodes AAC or Opus packets to interleaved signed 16-bit PCM, one packet
/// in and at most one block out per call. One thread at a time.
/// </summary>
public sealed unsafe class AudioDecoder : IDisposable
{
    private readonly AudioCodecHandle _handle;

    private AudioDecoder(AudioCodecHandle handle, AudioCodecKind codec, int sampleRate, int channels, int frameSamples)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.AudioCodec(codec, encoder: false));
        Codec = codec;
        SampleRate = sampleRate;
        Channels = channels;
        FrameSamples = frameSamples;
    }

    /// <summary>Opens a decoder (Opus decodes at 48000 Hz only).</summary>
    /// <exception cref="CodecOpenException">The codec refused the settings.</exception>
    /// <param name="codec">AAC or Opus.</param>
    /// <param name="sampleRate">Samples per second (Opus: 48000).</param>
    /// <param name="channels">Interleaved channels: AAC 1, 2, 4, 5, 6 or 8; Opus 1 or 2.</param>
    /// <param name="frameSamples">
    /// Samples per channel in one block: AAC 1024; Opus a duration of 2.5, 5,
    /// 10, 20, 40, 60, 80, 100 or 120 ms (120 to 5760 samples). A packet that
    /// decodes to more than this fails, so a decoder opened for 120 ms takes
    /// packets of every duration.
    /// </param>
    /// <returns>The open decoder.</returns>
    public static AudioDecoder Open(AudioCodecKind codec, int sampleRate, int channels, int frameSamples)
    {
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.AudioCodec_OpenDecoder));
        nint h = QuelmoNative.AudioCodec_OpenDecoder((int)codec, sampleRate, channels, frameSamples);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.AudioCodec_OpenDecoder),
                                         $"{codec}, {sampleRate}, {channels}, {frameSamples}",
                                         OpenChecks.Audio(codec, false, sampleRate, channels, frameSamples));
        }
        return new AudioDecoder(new AudioCodecHandle(h), codec, sampleRate, channels, frameSamples);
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

    /// <summary>Samples (all channels) in one block: the size of the PCM buffer.</summary>
    public int BlockSamples => Channels * FrameSamples;

    /// <summary>
    /// The longest packet a decode takes: channels * frame samples * 4 bytes,
    /// twice the PCM of one block; the decoder refuses a longer one.
    /// </summary>
    public int MaxPacketBytes => (int)Math.Min((long)BlockSamples * 4, int.MaxValue);

    /// <summary>
    /// Decodes one packet (at most <see cref="MaxPacketBytes"/>) into
    /// <paramref name="pcm"/>; the result's length counts samples of all
    /// channels. An empty packet succeeds with no output; one that decodes
    /// to more than <see cref="FrameSamples"/> per channel fails and leaves
    /// <paramref name="pcm"/> untouched.
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="pcm"/> holds less than one block.</exception>
    /// <param name="packet">One packet of at most <see cref="MaxPacketBytes"/> bytes; a longer one fails.</param>
    /// <param name="pcm">At least <see cref="BlockSamples"/> samples.</param>
    /// <returns>Failed, NoOutput, or Output with the samples written (all channels).</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult Decode(ReadOnlySpan<byte> packet, Span<short> pcm)
    {
        BufferChecks.AtLeast(pcm.Length, BlockSamples, nameof(pcm));
        int length = 0;
        using var lease = new HandleLease(_handle);
        fixed (byte* src = packet)
        fixed (short* dst = pcm)
        {
            bool ok = QuelmoNative.AudioCodec_Decode(lease.Value, src, packet.Length, (byte*)dst, &length);
            return CodecResult.FromNative(ok, length / 2);
        }
    }

    /// <summary>Closes the decoder.</summary>
    public void Dispose() => _handle.Dispose();
}
