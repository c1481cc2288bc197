using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Decodes H.264 or HEVC packets, one per call, to B, G, R(, A) pictures at
/// the stream's own size: a plain decoder (software or vendor), or a window
/// decoder that also draws every picture into a window. One thread at a time.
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
    }

    private readonly long _maxPicturePixels;

    /// <summary>Opens FFmpeg's software decoder (VideoDecoderOpen).</summary>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Preset width (positive); pictures come out at the stream's size.</param>
    /// <param name="height">Preset height (positive).</param>
    /// <param name="threadCount">Decoder threads; 0 lets FFmpeg choose.</param>
    /// <exception cref="CodecOpenException">The decoder refused the settings.</exception>
    public static VideoDecoder Open(VideoCodec codec, int width, int height, int threadCount = 0)
    {
        nint h = QuelmoNative.VideoDecoderOpen((int)codec, threadCount, width, height, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoDecoderOpen),
                                         $"{codec}, {threadCount}, {width}, {height}, false, false");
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
    public static VideoDecoder Open(GpuVendor vendor, VideoCodec codec, int width, int height, int threadCount = 0)
    {
        nint h = QuelmoNative.VideoDecoderOpen2(0, (int)vendor, (int)codec, threadCount, width, height, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoDecoderOpen2),
                                         $"null, {vendor}, {codec}, {threadCount}, {width}, {height}, false, false");
        }
        return new VideoDecoder(new VideoDecoderHandle(h), codec, 0, width, height);
    }

    /// <summary>
    /// Opens a window decoder (VideoDecoderOpen2 with a window) that draws
    /// every picture into <paramref name="window"/>, on Linux an X11 window id
    /// of the display DISPLAY names.
    /// </summary>
    /// <exception cref="ArgumentException"><paramref name="window"/> is null.</exception>
    /// <exception cref="CodecOpenException">Opening failed; its <see cref="CodecOpenException.LastErrorCode"/> names the step.</exception>
    public static VideoDecoder OpenWindow(nint window, VideoCodec codec, int width, int height)
    {
        if (window == 0)
        {
            throw new ArgumentException("a window decoder needs a window", nameof(window));
        }
        nint h = QuelmoNative.VideoDecoderOpen2(window, 0, (int)codec, 1, width, height, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoDecoderOpen2),
                                         $"0x{window:x}, 0, {codec}, 1, {width}, {height}, false, false",
                                         QuelmoNative.GetLastErrorCode());
        }
        return new VideoDecoder(new VideoDecoderHandle(h), codec, window, width, height);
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
    /// its opening size.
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
    public CodecResult DecodeBgr24(ReadOnlySpan<byte> packet, Span<byte> picture) =>
        Decode(&QuelmoNative.VideoDecode, packet, picture, _maxPicturePixels * 3);

    /// <summary>As <see cref="DecodeBgr24"/>, writing B, G, R, A pictures (A = 255).</summary>
    /// <exception cref="ArgumentException"><paramref name="picture"/> is shorter than <see cref="MaxPictureBytesBgra32"/>.</exception>
    public CodecResult DecodeBgra32(ReadOnlySpan<byte> packet, Span<byte> picture) =>
        Decode(&QuelmoNative.VideoDecodeToRGBA32, packet, picture, _maxPicturePixels * 4);

    private CodecResult Decode(delegate*<nint, byte*, int, byte*, int*, bool> export, ReadOnlySpan<byte> packet,
                               Span<byte> picture, long bound)
    {
        if (!(IsWindowDecoder && picture.IsEmpty))
        {
            BufferChecks.AtLeast(picture.Length, bound, nameof(picture));
        }
        int length = 0;
        using var lease = new HandleLease(_handle);
        fixed (byte* src = packet)
        fixed (byte* dst = picture)
        {
            bool ok = export(lease.Value, src, packet.Length, dst, &length);
            return CodecResult.FromNative(ok, length);
        }
    }

    /// <summary>Window decoder: draws into the rectangle at (x, y) of the given size from the next picture on.</summary>
    public void ChangeRenderRegion(int x, int y, int width, int height)
    {
        using var lease = new HandleLease(_handle);
        QuelmoNative.VideoDecoderChangeRenderRegion(lease.Value, x, y, width, height);
    }

    /// <summary>
    /// Window decoder: moves drawing to another window. Decoding resumes at
    /// the next key frame; set the render region again afterwards.
    /// </summary>
    public void ChangeWindow(nint window)
    {
        using var lease = new HandleLease(_handle);
        QuelmoNative.VideoDecoderChangeDxva2HWND(lease.Value, window);
        if (IsWindowDecoder)
        {
            Window = window;
        }
    }

    /// <summary>Window decoder: draws the last picture again (for a paint handler).</summary>
    public void Refresh()
    {
        using var lease = new HandleLease(_handle);
        _ = QuelmoNative.VideoDecoderRefresh(lease.Value);
    }

    /// <summary>Closes the decoder.</summary>
    public void Dispose() => _handle.Dispose();
}
