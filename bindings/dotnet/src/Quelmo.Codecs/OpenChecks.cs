using System;

namespace Quelmo.Codecs;

// The argument checks the native opens make, repeated here only to say which
// one failed once an open has returned null (the native call always decides).
internal static class OpenChecks
{
    public const int OpusEncoderFrameLimit = 960;
    public const int OpusDecoderFrameLimit = 5760;
    public const int ResamplerMinRate = 100;
    public const int ResamplerMaxRate = 768000;

    // The native opens read any codec number other than 0 as the second
    // codec; a value outside the enum is the caller's mistake, refused here.
    public static void RequireKnown<T>(T codec, string export) where T : struct, Enum
    {
        if (!Enum.IsDefined(codec))
        {
            throw new CodecOpenException(export, $"{codec}, ...", CodecOpenReason.UnknownCodec);
        }
    }

    public static CodecOpenReason Video(int codec, int width, int height, bool evenSizes)
    {
        if (codec is not (0 or 1))
        {
            return CodecOpenReason.UnknownCodec;
        }
        return Picture(width, height, evenSizes);
    }

    public static CodecOpenReason Picture(int width, int height, bool evenSizes)
    {
        if (width <= 0 || height <= 0)
        {
            return CodecOpenReason.NonPositiveSize;
        }
        if (evenSizes && ((width | height) & 1) != 0)
        {
            return CodecOpenReason.OddSize;
        }
        return CodecOpenReason.Refused;
    }

    public static CodecOpenReason Audio(AudioCodecKind codec, bool encoder, int sampleRate, int channels, int frameSamples)
    {
        if (codec is not (AudioCodecKind.Aac or AudioCodecKind.Opus))
        {
            return CodecOpenReason.UnknownCodec;
        }
        if (sampleRate <= 0 || channels <= 0 || frameSamples <= 0)
        {
            return CodecOpenReason.NonPositiveSize;
        }
        if (codec == AudioCodecKind.Opus)
        {
            bool rate = encoder ? sampleRate is 8000 or 12000 or 16000 or 24000 or 48000 : sampleRate == 48000;
            if (!rate)
            {
                return CodecOpenReason.UnsupportedRate;
            }
            if (channels > 2)
            {
                return CodecOpenReason.UnsupportedChannels;
            }
            // A duration libopus codes (2.5 to 120 ms); the encoder takes at
            // most 960 samples, the decoder 5760 (120 ms at 48000 Hz).
            long halfMs = (long)frameSamples * 2000;
            if (frameSamples > (encoder ? OpusEncoderFrameLimit : OpusDecoderFrameLimit) || halfMs % sampleRate != 0
                || halfMs / sampleRate is not (5 or 10 or 20 or 40 or 80 or 120 or 160 or 200 or 240))
            {
                return CodecOpenReason.UnsupportedFrameSize;
            }
            return CodecOpenReason.Refused;
        }
        if (channels is not (1 or 2 or 4 or 5 or 6 or 8))
        {
            return CodecOpenReason.UnsupportedChannels;
        }
        if (frameSamples != 1024)
        {
            return CodecOpenReason.UnsupportedFrameSize;
        }
        return sampleRate is 96000 or 88200 or 64000 or 48000 or 44100 or 32000 or 24000 or 22050 or 16000 or 12000
            or 11025 or 8000 or 7350 ? CodecOpenReason.Refused : CodecOpenReason.UnsupportedRate;
    }

    public static CodecOpenReason Resampler(int sampleRate, int channels, int format)
    {
        if (format is not (16 or 32))
        {
            return CodecOpenReason.UnsupportedFormat;
        }
        if (sampleRate <= 0 || channels <= 0)
        {
            return CodecOpenReason.NonPositiveSize;
        }
        // A block is rate / 100 samples: none below 100 Hz; above 768000 Hz
        // the converter's filter bank grows to hundreds of megabytes.
        return sampleRate is < ResamplerMinRate or > ResamplerMaxRate
            ? CodecOpenReason.UnsupportedRate
            : CodecOpenReason.Refused;
    }

    public static CodecOpenReason Speex(int sampleRate, int frameSize, int outputByteLimit)
    {
        if (sampleRate <= 0 || frameSize <= 0 || outputByteLimit <= 0)
        {
            return CodecOpenReason.NonPositiveSize;
        }
        return SpeexFrames.Narrowband(sampleRate, frameSize) is null
            ? CodecOpenReason.UnsupportedFrameSize
            : CodecOpenReason.Refused;
    }
}
