using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Decodes the JPEG images of one camera stream, one per call, to B, G, R(, A)
/// pictures and optionally an I420 copy. The first picture fixes the size
/// and chroma layout: later images unlike it are refused. One thread at a time.
/// </summary>
public sealed unsafe class MJpegDecoder : IDisposable
{
    private readonly MJpegDecoderHandle _handle;

    private MJpegDecoder(MJpegDecoderHandle handle, int width, int height)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.MJpegDecoder(width, height));
    }

    /// <summary>Opens a decoder; the size is nominal (every image decodes at its own size) and must be positive.</summary>
    /// <exception cref="CodecOpenException">FFmpeg has no MJPEG decoder, or a size is not positive.</exception>
    /// <param name="width">Nominal width, positive.</param>
    /// <param name="height">Nominal height, positive.</param>
    /// <returns>The open decoder.</returns>
    public static MJpegDecoder Open(int width, int height)
    {
        nint h = QuelmoNative.OpenMJpegDecoder(width, height, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.OpenMJpegDecoder), $"{width}, {height}, false, false",
                                         OpenChecks.Picture(width, height, evenSizes: false));
        }
        return new MJpegDecoder(new MJpegDecoderHandle(h), width, height);
    }

    /// <summary>The native object.</summary>
    public MJpegDecoderHandle Handle => _handle;

    /// <summary>
    /// The picture size <paramref name="jpeg"/> declares in its frame
    /// headers: what the outputs of a decode are sized by. False when the
    /// image declares none that can be read.
    /// </summary>
    /// <param name="jpeg">One JPEG image.</param>
    /// <param name="width">The declared width, or 0.</param>
    /// <param name="height">The declared height, or 0.</param>
    /// <returns>True when a size was read.</returns>
    public static bool TryGetPictureSize(ReadOnlySpan<byte> jpeg, out int width, out int height) =>
        JpegSize.TryRead(jpeg, out width, out height);

    /// <summary>
    /// Decodes one image into <paramref name="bgr"/> (W*H*3 bytes B, G, R;
    /// an empty span only decodes). False for a damaged image, one unlike the first picture, one above
    /// <see cref="QuelmoNative.MaxMJpegPicturePixels"/> pixels, or one whose size cannot be read (nothing written).
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="bgr"/> is smaller than the image's picture.</exception>
    /// <param name="jpeg">One JPEG image.</param>
    /// <param name="bgr">The destination, or empty.</param>
    /// <returns>True when the image was decoded.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool DecodeBgr24(ReadOnlySpan<byte> jpeg, Span<byte> bgr)
    {
        if (!TryReadDecodableSize(jpeg, out int w, out int h))
        {
            return false;
        }
        if (!bgr.IsEmpty)
        {
            BufferChecks.AtLeast(bgr.Length, (long)w * h * 3, nameof(bgr));
        }
        using var lease = new HandleLease(_handle);
        _handle.RaisePressure(NativeMemoryEstimate.MJpegDecoder(w, h));
        fixed (byte* src = jpeg)
        fixed (byte* dst = bgr)
        {
            return QuelmoNative.DecodeMJpegToRGB(lease.Value, src, jpeg.Length, dst);
        }
    }

    /// <summary>
    /// Decodes one image into <paramref name="bgra"/> (W*H*4 bytes B, G, R, A)
    /// and <paramref name="i420"/> (W*H*3/2 bytes, written for 4:2:0 and 4:2:2
    /// images only); pass an empty span for an output that is not wanted.
    /// </summary>
    /// <exception cref="ArgumentException">A wanted output is smaller than the image's picture.</exception>
    /// <param name="jpeg">One JPEG image.</param>
    /// <param name="bgra">The B, G, R, A destination, or empty.</param>
    /// <param name="i420">The I420 destination, or empty.</param>
    /// <returns>True when the image was decoded.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool DecodeBgra32(ReadOnlySpan<byte> jpeg, Span<byte> bgra, Span<byte> i420)
    {
        if (!TryReadDecodableSize(jpeg, out int w, out int h))
        {
            return false;
        }
        if (!bgra.IsEmpty)
        {
            BufferChecks.AtLeast(bgra.Length, (long)w * h * 4, nameof(bgra));
        }
        if (!i420.IsEmpty)
        {
            BufferChecks.AtLeast(i420.Length, (long)w * h * 3 / 2, nameof(i420));
        }
        using var lease = new HandleLease(_handle);
        _handle.RaisePressure(NativeMemoryEstimate.MJpegDecoder(w, h));
        fixed (byte* src = jpeg)
        fixed (byte* colour = bgra)
        fixed (byte* planes = i420)
        {
            return QuelmoNative.DecodeMJpegToRGBA32(lease.Value, src, jpeg.Length, false, colour, planes);
        }
    }

    // The native decoder refuses an image above its cap before writing
    // anything, so such an image needs no buffer of its size either.
    private static bool TryReadDecodableSize(ReadOnlySpan<byte> jpeg, out int width, out int height) =>
        JpegSize.TryRead(jpeg, out width, out height) &&
        (long)width * height <= QuelmoNative.MaxMJpegPicturePixels;

    /// <summary>Closes the decoder.</summary>
    public void Dispose() => _handle.Dispose();
}
