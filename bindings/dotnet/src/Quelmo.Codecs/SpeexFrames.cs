using System;

namespace Quelmo.Codecs;

// What a Speex frame is: the mode rule of the initialize exports, and the
// size of the largest frame each mode writes at each quality.
internal static class SpeexFrames
{
    // Bytes of one frame, quality 0 to 10 (the codec clamps to that range):
    // the bits of the mode's submode at that quality, rounded up to bytes.
    private static ReadOnlySpan<byte> NarrowbandBytes => new byte[] { 6, 10, 15, 20, 20, 28, 28, 38, 38, 46, 62 };
    private static ReadOnlySpan<byte> WidebandBytes => new byte[] { 10, 15, 20, 25, 32, 42, 52, 60, 70, 86, 106 };

    // Narrowband when sample rate / frame size is 100, else wideband.
    public static bool IsNarrowband(int sampleRate, int frameSize) => frameSize > 0 && sampleRate / frameSize == 100;

    // The frame size the chosen mode codes: 160 narrowband, 320 wideband.
    public static int ModeFrameSize(int sampleRate, int frameSize) => IsNarrowband(sampleRate, frameSize) ? 160 : 320;

    public static int MaxFrameBytes(int sampleRate, int frameSize, int quality)
    {
        int q = Math.Clamp(quality, 0, 10);
        return IsNarrowband(sampleRate, frameSize) ? NarrowbandBytes[q] : WidebandBytes[q];
    }
}
