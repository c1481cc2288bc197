using System;

namespace Quelmo.Codecs;

// What a Speex frame is: the mode rule of the initialize exports, and the
// size of the largest frame each mode writes at each quality.
internal static class SpeexFrames
{
    public const int NarrowbandFrameSize = 160;
    public const int WidebandFrameSize = 320;

    // Bytes of one frame, quality 0 to 10 (the codec clamps to that range):
    // the bits of the mode's submode at that quality, rounded up to bytes.
    private static ReadOnlySpan<byte> NarrowbandBytes => new byte[] { 6, 10, 15, 20, 20, 28, 28, 38, 38, 46, 62 };
    private static ReadOnlySpan<byte> WidebandBytes => new byte[] { 10, 15, 20, 25, 32, 42, 52, 60, 70, 86, 106 };

    // The mode the native open codes with: narrowband when sample rate / frame
    // size is 100, else wideband; when that mode's frame size is not the frame
    // size but the other mode's is, the other mode (8000 Hz with 160 samples
    // is narrowband, 32000 Hz with 320 wideband). Null when neither mode
    // codes the frame size or a value is not positive: the open refuses.
    public static bool? Narrowband(int sampleRate, int frameSize)
    {
        if (sampleRate <= 0 || frameSize <= 0)
        {
            return null;
        }
        bool narrow = sampleRate / frameSize == 100;
        if (frameSize == FrameSizeOf(narrow))
        {
            return narrow;
        }
        if (frameSize == FrameSizeOf(!narrow))
        {
            return !narrow;
        }
        return null;
    }

    public static string ModeName(bool narrowband) => narrowband ? "narrowband" : "wideband";

    public static int MaxFrameBytes(bool narrowband, int quality)
    {
        int q = Math.Clamp(quality, 0, 10);
        return narrowband ? NarrowbandBytes[q] : WidebandBytes[q];
    }

    private static int FrameSizeOf(bool narrowband) => narrowband ? NarrowbandFrameSize : WidebandFrameSize;
}
