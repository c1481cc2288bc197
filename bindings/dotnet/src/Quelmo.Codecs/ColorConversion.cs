using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Stateless colour converters. These table-driven ones use R, G, B(, A) in
/// memory; the FFmpeg-scaler paths (encoder inputs, decoder outputs,
/// <see cref="Bgra32ToI420Converter"/>, screen capture) use B, G, R(, A).
/// Sizes are positive and even; rows are top-down without gaps.
/// </summary>
public static unsafe class ColorConversion
{
    /// <summary>
    /// I420 (<paramref name="width"/>*<paramref name="height"/>*3/2 bytes) to
    /// R, G, B, A bytes (A = 255), BT.601 limited range.
    /// </summary>
    /// <exception cref="ArgumentException">A size is not positive and even, or a buffer is too small.</exception>
    /// <param name="i420">The source picture.</param>
    /// <param name="rgba">The destination.</param>
    /// <param name="width">Width, positive and even.</param>
    /// <param name="height">Height, positive and even.</param>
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

    /// <summary>
    /// Packed YUY2 (width*height*2 bytes) to R, G, B bytes. <paramref name="swapChroma"/>
    /// reads YVYU; <paramref name="flip"/> turns the picture upside down.
    /// </summary>
    /// <exception cref="ArgumentException">A size is not positive and even, or a buffer is too small.</exception>
    /// <param name="yuy2">The source picture.</param>
    /// <param name="rgb">The destination, width*height*3 bytes.</param>
    /// <param name="width">Width, positive and even.</param>
    /// <param name="height">Height, positive and even.</param>
    /// <param name="swapChroma">Read YVYU instead of YUY2.</param>
    /// <param name="flip">Write the picture upside down.</param>
    public static void Yuy2ToRgb24(ReadOnlySpan<byte> yuy2, Span<byte> rgb, int width, int height,
                                   bool swapChroma = false, bool flip = false)
    {
        BufferChecks.EvenPositive(width, height);
        BufferChecks.AtLeast(yuy2.Length, (long)width * height * 2, nameof(yuy2));
        BufferChecks.AtLeast(rgb.Length, (long)width * height * 3, nameof(rgb));
        fixed (byte* src = yuy2)
        fixed (byte* dst = rgb)
        {
            QuelmoNative.ConvertYUY2toRGB24(width, height, src, dst, swapChroma, flip);
        }
    }

    /// <summary>
    /// Packed YUY2 to R, G, B, A bytes (A = 255) and/or I420; pass an empty
    /// span for an output that is not wanted. The flags (YVYU, upside down,
    /// left-right mirrored) apply to the RGBA picture only.
    /// </summary>
    /// <exception cref="ArgumentException">A size is not positive and even, or a wanted buffer is too small.</exception>
    /// <param name="yuy2">The source picture, width*height*2 bytes.</param>
    /// <param name="rgba">The R, G, B, A destination (width*height*4), or empty.</param>
    /// <param name="i420">The I420 destination (width*height*3/2), or empty.</param>
    /// <param name="width">Width, positive and even.</param>
    /// <param name="height">Height, positive and even.</param>
    /// <param name="swapChroma">Read YVYU instead of YUY2.</param>
    /// <param name="flip">Write the RGBA picture upside down.</param>
    /// <param name="mirror">Write the RGBA picture left-right mirrored.</param>
    public static void Yuy2ToRgba32(ReadOnlySpan<byte> yuy2, Span<byte> rgba, Span<byte> i420, int width, int height,
                                    bool swapChroma = false, bool flip = false, bool mirror = false)
    {
        BufferChecks.EvenPositive(width, height);
        BufferChecks.AtLeast(yuy2.Length, (long)width * height * 2, nameof(yuy2));
        if (!rgba.IsEmpty)
        {
            BufferChecks.AtLeast(rgba.Length, (long)width * height * 4, nameof(rgba));
        }
        if (!i420.IsEmpty)
        {
            BufferChecks.AtLeast(i420.Length, BufferChecks.I420Bytes(width, height), nameof(i420));
        }
        fixed (byte* src = yuy2)
        fixed (byte* colour = rgba)
        fixed (byte* planes = i420)
        {
            QuelmoNative.ConvertYUY2toRGBA32(width, height, src, colour, planes, swapChroma, flip, mirror);
        }
    }

    /// <summary>R, G, B bytes to I420, BT.601 video range, chroma from each 2x2 block's bottom-right pixel.</summary>
    /// <exception cref="ArgumentException">A size is not positive and even, or a buffer is too small.</exception>
    /// <param name="rgb">The source, width*height*3 bytes R, G, B.</param>
    /// <param name="i420">The destination, width*height*3/2 bytes.</param>
    /// <param name="width">Width, positive and even.</param>
    /// <param name="height">Height, positive and even.</param>
    public static void Rgb24ToI420(ReadOnlySpan<byte> rgb, Span<byte> i420, int width, int height) =>
        RgbToI420(&QuelmoNative.RGB24toYUV420P, rgb, 3, i420, width, height);

    /// <summary>R, G, B, A bytes (A ignored) to I420, as <see cref="Rgb24ToI420"/>.</summary>
    /// <exception cref="ArgumentException">A size is not positive and even, or a buffer is too small.</exception>
    /// <param name="rgba">The source, width*height*4 bytes R, G, B, A.</param>
    /// <param name="i420">The destination, width*height*3/2 bytes.</param>
    /// <param name="width">Width, positive and even.</param>
    /// <param name="height">Height, positive and even.</param>
    public static void Rgba32ToI420(ReadOnlySpan<byte> rgba, Span<byte> i420, int width, int height) =>
        RgbToI420(&QuelmoNative.RGBA32toYUV420P, rgba, 4, i420, width, height);

    private static void RgbToI420(delegate*<int, int, byte*, byte*, void> export, ReadOnlySpan<byte> source,
                                  int bytesPerPixel, Span<byte> i420, int width, int height)
    {
        BufferChecks.EvenPositive(width, height);
        BufferChecks.AtLeast(source.Length, (long)width * height * bytesPerPixel, bytesPerPixel == 3 ? "rgb" : "rgba");
        BufferChecks.AtLeast(i420.Length, BufferChecks.I420Bytes(width, height), nameof(i420));
        fixed (byte* src = source)
        fixed (byte* dst = i420)
        {
            export(width, height, src, dst);
        }
    }
}
