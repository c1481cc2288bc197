using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Converts B, G, R, A pictures (the screen capture's layout; A ignored) to
/// I420 through FFmpeg's scaler, resizing bilinearly between the sizes fixed
/// at opening: the RGBA32toI420Converter exports, whose name says RGBA for
/// the four bytes, not their order. One thread at a time.
/// </summary>
public sealed unsafe class Bgra32ToI420Converter : IDisposable
{
    private readonly Rgba32ToI420ConverterHandle _handle;

    private Bgra32ToI420Converter(Rgba32ToI420ConverterHandle handle, int sw, int sh, int dw, int dh)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.Converter(sw, sh, dw, dh));
        SourceWidth = sw;
        SourceHeight = sh;
        DestinationWidth = dw;
        DestinationHeight = dh;
    }

    /// <summary>Opens a converter; every size is positive and even.</summary>
    /// <exception cref="CodecOpenException">A size is refused.</exception>
    /// <param name="sourceWidth">Source width, positive and even.</param>
    /// <param name="sourceHeight">Source height, positive and even.</param>
    /// <param name="destinationWidth">Destination width, positive and even.</param>
    /// <param name="destinationHeight">Destination height, positive and even.</param>
    /// <returns>The open converter.</returns>
    public static Bgra32ToI420Converter Open(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
    {
        nint h = QuelmoNative.RGBA32toI420ConverterOpen(sourceWidth, sourceHeight, destinationWidth, destinationHeight);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.RGBA32toI420ConverterOpen),
                                         $"{sourceWidth}, {sourceHeight}, {destinationWidth}, {destinationHeight}",
                                         OpenChecks.Picture(sourceWidth, sourceHeight, true) is var r and not CodecOpenReason.Refused
                                             ? r : OpenChecks.Picture(destinationWidth, destinationHeight, true));
        }
        return new Bgra32ToI420Converter(new Rgba32ToI420ConverterHandle(h), sourceWidth, sourceHeight,
                                         destinationWidth, destinationHeight);
    }

    /// <summary>The native object.</summary>
    public Rgba32ToI420ConverterHandle Handle => _handle;

    /// <summary>Source width in pixels.</summary>
    public int SourceWidth { get; }

    /// <summary>Source height in pixels.</summary>
    public int SourceHeight { get; }

    /// <summary>Destination width in pixels.</summary>
    public int DestinationWidth { get; }

    /// <summary>Destination height in pixels.</summary>
    public int DestinationHeight { get; }

    /// <summary>Converts one picture (source width*height*4 bytes) to I420 (destination width*height*3/2 bytes).</summary>
    /// <exception cref="ArgumentException">A buffer is too small.</exception>
    /// <param name="bgra">The source picture, B, G, R, A rows without gaps.</param>
    /// <param name="i420">The destination, I420.</param>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public void Convert(ReadOnlySpan<byte> bgra, Span<byte> i420)
    {
        BufferChecks.AtLeast(bgra.Length, (long)SourceWidth * SourceHeight * 4, nameof(bgra));
        BufferChecks.AtLeast(i420.Length, BufferChecks.I420Bytes(DestinationWidth, DestinationHeight), nameof(i420));
        using var lease = new HandleLease(_handle);
        fixed (byte* src = bgra)
        fixed (byte* dst = i420)
        {
            QuelmoNative.RGBA32toI420ConverterAction(lease.Value, src, dst);
        }
    }

    /// <summary>Closes the converter.</summary>
    public void Dispose() => _handle.Dispose();
}
