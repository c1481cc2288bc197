// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>Most bytes of one AAC packet per channel.</summary>
    public const int AacMaxPacketBytesPerChannel = 8192;

    /// <summary>Most bytes of one Opus packet.</summary>
    public const int OpusMaxPacketBytes = 3832;

    [LibraryImport(LibraryName)]
    public static partial nint AudioCodec_OpenEncoder(int opus, int sampleRate, int channels, int frameSamples);

    [LibraryImport(LibraryName)]
    public static partial nint AudioCodec_OpenDecoder(int opus, int sampleRate, int channels, int frameSamples);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool AudioCodec_Encode(nint codec, byte* pcm, int byteCount, byte* output, int* outputLength);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool AudioCodec_Decode(nint codec, byte* packet, int byteCount, byte* output, int* outputLength);

    [LibraryImport(LibraryName)]
    public static partial void AudioCodec_CloseCodec(nint codec);

    [LibraryImport(LibraryName)]
    public static partial nint AudioResamplerOpen(int inputSampleRate, int inputChannels, int inputBitNumber);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool AudioResamplerAction10ms(nint resampler, byte* input, int inputOffset, byte* output);

    [LibraryImport(LibraryName)]
    public static partial void AudioResamplerClose(nint resampler);

    [LibraryImport(LibraryName)]
    public static partial nint SpeexEncoderInitialize2(int sampleRate, int frameSize, int outputByteLimit, int quality,
                                                       int vad, int denoise, int agc);

    [LibraryImport(LibraryName)]
    public static partial nint SpeexEncoderInitialize(int sampleRate, int outputByteLimit, int quality, int vad,
                                                      int denoise);

    [LibraryImport(LibraryName)]
    public static partial int SpeexEncode(nint encoder, short* pcm, byte* output);

    [LibraryImport(LibraryName)]
    public static partial int SpeexEncode2(nint encoder, short* pcm, byte* output);

    [LibraryImport(LibraryName)]
    public static partial void SpeexEncoderDispose(nint encoder);

    [LibraryImport(LibraryName)]
    public static partial nint SpeexDecoderInitialize2(int sampleRate, int frameSize);

    [LibraryImport(LibraryName)]
    public static partial nint SpeexDecoderInitialize(int sampleRate);

    [LibraryImport(LibraryName)]
    public static partial int SpeexDecode(nint decoder, int byteCount, byte* data, short* pcm);

    [LibraryImport(LibraryName)]
    public static partial int SpeexDecode2(nint decoder, byte* data, int byteCount, short* pcm);

    [LibraryImport(LibraryName)]
    public static partial void SpeexDecoderDispose(nint decoder);
}
