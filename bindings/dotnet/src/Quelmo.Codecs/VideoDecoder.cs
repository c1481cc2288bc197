using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Decodes H.264 or HEVC packets, one per call, to B, G, R(, A) pictures at
/// the stream's own size: a plain decoder (software or vendor), or a window
/// decoder that also draws every picture into a window. One thread at a
/// time: a call entered while another runs throws
/// <see cref="InvalidOperationException"/>, except <see cref="Refresh"/> and
/// <see cref="ChangeRenderRegion"/>, which a window's UI thread may call while
/// another thread decodes.
/// </summary>
public sealed unsafe class VideoDecoder : IDisposable
{
    private readonly VideoDecoderHandle _handle;

    private VideoDecoder(VideoDecoderHandle handle, VideoCodec codec, nint window, int width, int height)
    {
        _handle = handle;
        Codec = codec;
        Window = window;
        IsWindowDecoder = window != 0;
        // A window decoder delivers every picture at its opening size and
        // never writes a larger one; a plain decoder delivers the stream's own.
        _maxPicturePixels = IsWindowDecoder ? (long)width * height : QuelmoNative.MaxDecodedPicturePixels;
        _pressurePixels = NativeMemoryEstimate.Pixels(width, height);
        ReportMemory();
    }

    // The largest picture so far (a plain decoder's frames follow the
    // stream's size, not the opening's) and the bytes of the own picture
    // buffer that pictures reached.
    private long _pressurePixels;
    private long _pictureBufferBytes;

    private void NoteOutput(CodecResult result, int bytesPerPixel, bool ownBuffer)
    {
        if (!result.HasOutput)
        {
            return;
        }
        long pixels = result.Length / bytesPerPixel;
        bool grew = !IsWindowDecoder && pixels > _pressurePixels;
        if (grew)
        {
            _pressurePixels = pixels;
        }
        if (ownBuffer && result.Length > _pictureBufferBytes)
        {
            _pictureBufferBytes = result.Length;
            grew = true;
        }
        if (grew)
        {
            ReportMemory();
        }
    }

    private void ReportMemory() => _handle.RaisePressure(
        (IsWindowDecoder ? NativeMemoryEstimate.WindowDecoder(_pressurePixels) : NativeMemoryEstimate.PlainDecoder(_pressurePixels)) +
        _pictureBufferBytes);

    private readonly long _maxPicturePixels;

    /// <summary>Opens FFmpeg's software decoder (VideoDecoderOpen).</summary>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Preset width (positive); pictures come out at the stream's size.</param>
    /// <param name="height">Preset height (positive).</param>
    /// <param name="threadCount">Decoder threads; 0 lets FFmpeg choose.</param>
    /// <exception cref="CodecOpenException">The decoder refused the settings.</exception>
    /// <returns>The open decoder.</returns>
    public static VideoDecoder Open(VideoCodec codec, int width, int height, int threadCount = 0)
    {
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.VideoDecoderOpen));
        nint h = QuelmoNative.VideoDecoderOpen((int)codec, threadCount, width, height, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoDecoderOpen),
                                         $"{codec}, {threadCount}, {width}, {height}, false, false",
                                         OpenChecks.Video((int)codec, width, height, evenSizes: false));
        }
        return new VideoDecoder(new VideoDecoderHandle(h), codec, 0, width, height);
    }

    /// <summary>
    /// Opens the decoder of <paramref name="vendor"/> (Intel: Quick Sync,
    /// NVIDIA: CUVID, AMD: none; any other value the software decoder) with
    /// VideoDecoderOpen2 and no window. No silent fallback: open again with
    /// <see cref="GpuVendor.Other"/>.
    /// </summary>
    /// <exception cref="CodecOpenException">The decoder does not exist here or refused the settings.</exception>
    /// <param name="vendor">The adapter vendor choosing the decoder.</param>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Preset width (positive).</param>
    /// <param name="height">Preset height (positive).</param>
    /// <param name="threadCount">Decoder threads; 0 lets FFmpeg choose.</param>
    /// <returns>The open decoder.</returns>
    public static VideoDecoder Open(GpuVendor vendor, VideoCodec codec, int width, int height, int threadCount = 0)
    {
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.VideoDecoderOpen2));
        nint h = QuelmoNative.VideoDecoderOpen2(0, (int)vendor, (int)codec, threadCount, width, height, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoDecoderOpen2),
                                         $"null, {vendor}, {codec}, {threadCount}, {width}, {height}, false, false",
                                         OpenChecks.Video((int)codec, width, height, evenSizes: false));
        }
        return new VideoDecoder(new VideoDecoderHandle(h), codec, 0, width, height);
    }

    /// <summary>
    /// Opens a window decoder (VideoDecoderOpen2 with a window) that draws
    /// every picture into <paramref name="window"/>, on Linux an X11 window id
    /// of the display DISPLAY names. It draws pictures of any size (up to
    /// 35651584 pixels), also larger than the opening size when a peer raises
    /// its resolution; only pictures that fit the opening size are delivered:
    /// a larger one is drawn and its decode call returns
    /// <see cref="CodecResult.NoOutput"/> with the picture buffer untouched,
    /// until the pictures fit the opening size again. It draws into
    /// (0, 0, <paramref name="width"/>, <paramref name="height"/>) of the
    /// window, each picture stretched to that rectangle, until
    /// <see cref="ChangeRenderRegion(int, int, int, int)"/> moves it (the
    /// native decoder alone would start at (0, 0, 1280, 720) whatever the
    /// window's size).
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="window"/> is null.</exception>
    /// <exception cref="CodecOpenException">Opening failed; its <see cref="CodecOpenException.LastErrorCode"/> names the step.</exception>
    /// <param name="window">The window to draw into (on Linux an X11 window id).</param>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Opening width: the size of every picture delivered (larger pictures are drawn, not delivered).</param>
    /// <param name="height">Opening height.</param>
    /// <returns>The open window decoder.</returns>
    public static VideoDecoder OpenWindow(nint window, VideoCodec codec, int width, int height) =>
        OpenWindow(window, codec, width, height, new RenderRegion(0, 0, width, height));

    /// <summary>
    /// As <see cref="OpenWindow(nint, VideoCodec, int, int)"/>, drawing into
    /// <paramref name="region"/> of the window from the first picture on.
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="window"/> is null.</exception>
    /// <exception cref="CodecOpenException">Opening failed; its <see cref="CodecOpenException.LastErrorCode"/> names the step.</exception>
    /// <param name="window">The window to draw into (on Linux an X11 window id).</param>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Opening width: the size of every picture delivered (larger pictures are drawn, not delivered).</param>
    /// <param name="height">Opening height.</param>
    /// <param name="region">Where in the window the pictures are drawn, until <see cref="ChangeRenderRegion(int, int, int, int)"/> moves it.</param>
    /// <returns>The open window decoder.</returns>
    public static VideoDecoder OpenWindow(nint window, VideoCodec codec, int width, int height, RenderRegion region)
    {
        if (window == 0)
        {
            throw new ArgumentException("a window decoder needs a window", nameof(window));
        }
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.VideoDecoderOpen2));
        nint h = QuelmoNative.VideoDecoderOpen2(window, 0, (int)codec, 1, width, height, false, false);
        if (h == 0)
        {
            int code = QuelmoNative.GetLastErrorCode();
            CodecOpenReason reason = OpenChecks.Video((int)codec, width, height, evenSizes: false);
            throw new CodecOpenException(nameof(QuelmoNative.VideoDecoderOpen2),
                                         $"0x{window:x}, 0, {codec}, 1, {width}, {height}, false, false",
                                         reason == CodecOpenReason.Refused && code != 0 ? CodecOpenReason.WindowDecoderStep : reason,
                                         code);
        }
        var decoder = new VideoDecoder(new VideoDecoderHandle(h), codec, window, width, height);
        QuelmoNative.VideoDecoderChangeRenderRegion(h, region.X, region.Y, region.Width, region.Height);
        return decoder;
    }

    /// <summary>The native object.</summary>
    public VideoDecoderHandle Handle => _handle;

    /// <summary>H.264 or HEVC.</summary>
    public VideoCodec Codec { get; }

    /// <summary>The window a window decoder draws into; 0 for a plain decoder.</summary>
    public nint Window { get; private set; }

    /// <summary>True for a decoder opened with a window.</summary>
    public bool IsWindowDecoder { get; }

    /// <summary>
    /// Bytes a B, G, R picture buffer must have. A plain decoder writes the
    /// stream's own size, so this is the largest picture any stream can claim
    /// (35651584 pixels): allocate it once, with
    /// <see cref="GC.AllocateUninitializedArray{T}(int, bool)"/>, so that pages
    /// the pictures never reach are never touched. A window decoder delivers
    /// its opening size at most (a larger picture is drawn, not delivered).
    /// </summary>
    public int MaxPictureBytesBgr24 => (int)Math.Min(_maxPicturePixels * 3, int.MaxValue);

    /// <summary>Bytes a B, G, R, A picture buffer must have (see <see cref="MaxPictureBytesBgr24"/>).</summary>
    public int MaxPictureBytesBgra32 => (int)Math.Min(_maxPicturePixels * 4, int.MaxValue);

    /// <summary>
    /// Sends one packet and writes at most one B, G, R picture to the start
    /// of <paramref name="picture"/>. No output for a packet of parameter sets
    /// or a picture held back (and, on a window decoder, for a packet dropped
    /// while it waits for a key frame after a window change); failure for a
    /// refused packet or a picture that could not be taken. A window decoder
    /// draws the picture into its window first, and takes an empty
    /// <paramref name="picture"/> to draw only; once its display stopped
    /// answering (about 500 ms on Linux) every call fails without waiting.
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="picture"/> is shorter than <see cref="MaxPictureBytesBgr24"/>.</exception>
    /// <param name="packet">One H.264 or HEVC packet (Annex-B).</param>
    /// <param name="picture">At least <see cref="MaxPictureBytesBgr24"/> bytes (a window decoder: or empty).</param>
    /// <returns>Failed, NoOutput, or Output with the picture's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult DecodeBgr24(ReadOnlySpan<byte> packet, Span<byte> picture) =>
        Decode(&QuelmoNative.VideoDecode, packet, picture, 3);

    /// <summary>As <see cref="DecodeBgr24(ReadOnlySpan{byte}, Span{byte})"/>, writing B, G, R, A pictures (A = 255).</summary>
    /// <exception cref="ArgumentException"><paramref name="picture"/> is shorter than <see cref="MaxPictureBytesBgra32"/>.</exception>
    /// <param name="packet">One H.264 or HEVC packet (Annex-B).</param>
    /// <param name="picture">At least <see cref="MaxPictureBytesBgra32"/> bytes (a window decoder: or empty).</param>
    /// <returns>Failed, NoOutput, or Output with the picture's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult DecodeBgra32(ReadOnlySpan<byte> packet, Span<byte> picture) =>
        Decode(&QuelmoNative.VideoDecodeToRGBA32, packet, picture, 4);

    /// <summary>
    /// Sends one packet and takes at most one B, G, R picture into the
    /// decoder's own picture buffer, which lives in native memory the garbage
    /// collector does not count (pages are used only as pictures reach them):
    /// no client buffer of <see cref="MaxPictureBytesBgr24"/> is needed.
    /// Read the picture with <see cref="Picture"/> or <see cref="TryCopyPicture"/>.
    /// </summary>
    /// <param name="packet">One H.264 or HEVC packet (Annex-B), passed to the decoder unchanged.</param>
    /// <returns>As <see cref="DecodeBgr24(ReadOnlySpan{byte}, Span{byte})"/>; on output, <see cref="Picture"/> holds the picture.</returns>
    /// <exception cref="ObjectDisposedException">The decoder is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this decoder.</exception>
    /// <exception cref="OutOfMemoryException">The picture buffer cannot be reserved.</exception>
    public CodecResult DecodeBgr24(ReadOnlySpan<byte> packet) =>
        DecodeToOwn(&QuelmoNative.VideoDecode, packet, 3);

    /// <summary>As <see cref="DecodeBgr24(ReadOnlySpan{byte})"/>, taking B, G, R, A pictures (A = 255).</summary>
    /// <param name="packet">One H.264 or HEVC packet (Annex-B).</param>
    /// <returns>As <see cref="DecodeBgra32(ReadOnlySpan{byte}, Span{byte})"/>; on output, <see cref="Picture"/> holds the picture.</returns>
    /// <exception cref="ObjectDisposedException">The decoder is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this decoder.</exception>
    /// <exception cref="OutOfMemoryException">The picture buffer cannot be reserved.</exception>
    public CodecResult DecodeBgra32(ReadOnlySpan<byte> packet) =>
        DecodeToOwn(&QuelmoNative.VideoDecodeToRGBA32, packet, 4);

    /// <summary>
    /// The last picture <see cref="DecodeBgr24(ReadOnlySpan{byte})"/> or
    /// <see cref="DecodeBgra32(ReadOnlySpan{byte})"/> took, exactly its length;
    /// empty before the first and after a call without output. Valid until the
    /// next decode call or <see cref="Dispose"/>: copy it to keep it.
    /// </summary>
    public ReadOnlySpan<byte> Picture => _pictureLength > 0 && _picture is { IsClosed: false }
        ? new ReadOnlySpan<byte>(_picture.Pointer, _pictureLength)
        : ReadOnlySpan<byte>.Empty;

    /// <summary>Bytes of <see cref="Picture"/>: what a buffer for <see cref="TryCopyPicture"/> must hold.</summary>
    public int PictureLength => _pictureLength;

    /// <summary>Copies <see cref="Picture"/> to the start of <paramref name="destination"/>.</summary>
    /// <param name="destination">Where the picture goes; it must hold <see cref="PictureLength"/> bytes.</param>
    /// <param name="length">The picture's length in bytes, whether or not it fitted: the size to allocate when it did not.</param>
    /// <returns>True when copied; false, with <paramref name="destination"/> untouched, when it is too small.</returns>
    /// <exception cref="ObjectDisposedException">The decoder is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this decoder.</exception>
    public bool TryCopyPicture(Span<byte> destination, out int length)
    {
        using var lease = new HandleLease(_handle);
        length = _pictureLength;
        if (destination.Length < length)
        {
            return false;
        }
        Picture.CopyTo(destination);
        return true;
    }

    private CodecResult DecodeToOwn(delegate*<nint, byte*, int, byte*, int*, bool> export, ReadOnlySpan<byte> packet,
                                    int bytesPerPixel)
    {
        using var lease = new HandleLease(_handle);
        // Sized once for the four-byte layout, so both layouts share it.
        NativePictureBuffer buffer = _picture ??= new NativePictureBuffer(_maxPicturePixels * 4);
        _pictureLength = 0;
        int length = 0;
        // A Dispose meanwhile frees the buffer only after this call.
        bool added = false;
        buffer.DangerousAddRef(ref added);
        try
        {
            fixed (byte* src = packet)
            {
                bool ok = export(lease.Value, src, packet.Length, buffer.Pointer, &length);
                CodecResult result = CodecResult.FromNative(ok, length);
                _pictureLength = result.Length;
                NoteOutput(result, bytesPerPixel, ownBuffer: true);
                return result;
            }
        }
        finally
        {
            buffer.DangerousRelease();
        }
    }

    private NativePictureBuffer? _picture;
    private int _pictureLength;

    private CodecResult Decode(delegate*<nint, byte*, int, byte*, int*, bool> export, ReadOnlySpan<byte> packet,
                               Span<byte> picture, int bytesPerPixel)
    {
        if (!(IsWindowDecoder && picture.IsEmpty))
        {
            BufferChecks.AtLeast(picture.Length, _maxPicturePixels * bytesPerPixel, nameof(picture));
        }
        int length = 0;
        using var lease = new HandleLease(_handle);
        fixed (byte* src = packet)
        fixed (byte* dst = picture)
        {
            bool ok = export(lease.Value, src, packet.Length, dst, &length);
            CodecResult result = CodecResult.FromNative(ok, length);
            NoteOutput(result, bytesPerPixel, ownBuffer: false);
            return result;
        }
    }

    /// <summary>Window decoder: draws into the rectangle at (x, y) of the given size from the next picture on.</summary>
    /// <param name="x">Left edge in the window, pixels.</param>
    /// <param name="y">Top edge in the window, pixels.</param>
    /// <param name="width">Width of the region.</param>
    /// <param name="height">Height of the region.</param>
    /// <remarks>May run while another thread decodes (the decoder draws under its own lock).</remarks>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is changing this decoder's window.</exception>
    public void ChangeRenderRegion(int x, int y, int width, int height)
    {
        using var lease = new HandleLease(_handle, LeaseKind.Shared);
        QuelmoNative.VideoDecoderChangeRenderRegion(lease.Value, x, y, width, height);
    }

    /// <summary>
    /// Window decoder: moves drawing to another window. Decoding resumes at
    /// the next key frame; set the render region again afterwards.
    /// </summary>
    /// <param name="window">The new window.</param>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in any call on this decoder.</exception>
    public void ChangeWindow(nint window)
    {
        using var lease = new HandleLease(_handle, LeaseKind.WindowChange);
        QuelmoNative.VideoDecoderChangeDxva2HWND(lease.Value, window);
        if (IsWindowDecoder)
        {
            Window = window;
        }
    }

    /// <summary>
    /// Window decoder: draws the last picture again, for a paint handler,
    /// which may run while another thread decodes (the decoder draws under
    /// its own lock, so the two never draw at the same time).
    /// </summary>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is changing this decoder's window.</exception>
    public void Refresh()
    {
        using var lease = new HandleLease(_handle, LeaseKind.Shared);
        _ = QuelmoNative.VideoDecoderRefresh(lease.Value);
    }

    /// <summary>Closes the decoder and frees its picture buffer; later calls throw <see cref="ObjectDisposedException"/>.</summary>
    public void Dispose()
    {
        _handle.Dispose();
        _picture?.Dispose();
    }
}
