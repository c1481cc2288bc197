using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Stateless colour converters. The table-driven ones use R, G, B(, A) in
/// memory, the FFmpeg-scaler paths (encoder inputs, decoder outputs, the
/// <c>Bgra32ToI420Converter</c>, screen capture) B, G, R(, A).
/// </summary>
public static unsafe class ColorConversion
{
    /// <summary>
    /// I420 (<paramref name="width"/>*<paramref name="height"/>*3/2 bytes) to
    /// R, G, B, A bytes (A = 255), BT.601 limited range.
    /// </summary>
    /// <exception cref="ArgumentException">A size is not positive and even, or a buffer is too small.</exception>
    public static void I420ToRgba32(ReadOnlySpan<byte> i420, Span<byte> rgba, int width, int height)
    {
        BufferChecks.EvenPositive(width, height);
        BufferChecks.AtLeast(i420.Length, BufferChecks.I420Bytes(width, height), nameof(i420));
        BufferChecks.AtLeast(rgba.Length, (long)width * height * 4, nameof(rgba));
        fixed (byte* src = i420)
        fixed (byte* dst = rgba)
        {
            QuelmoNative.YUV420PtoRGBA32(src, dst, width, height);
        }
    }
}
