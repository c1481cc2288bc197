using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Encodes frames of a fixed size to H.264 or HEVC packets, one frame in and
/// at most one packet out per call, tuned for latency (no B-frames; a
/// software encoder returns each frame's packet from the same call). One
/// encoder takes packed frames of one layout only. One thread at a time.
/// </summary>
public sealed unsafe class VideoEncoder : IDisposable
{
    private readonly VideoEncoderHandle _handle;
    private readonly long _maxPacketBytes;

    private VideoEncoder(VideoEncoderHandle handle, VideoCodec codec, GpuVendor vendor, bool fullChroma, int width, int height)
    {
        _handle = handle;
        Codec = codec;
        Vendor = vendor;
        Width = width;
        Height = height;
        IsHardware = vendor is GpuVendor.Nvidia or GpuVendor.Intel or GpuVendor.Amd;
        FullChroma = fullChroma && !IsHardware;
        handle.RaisePressure(NativeMemoryEstimate.VideoEncoder(codec, IsHardware, FullChroma, width, height));
        _maxPacketBytes = (long)width * height * (FullChroma ? 8 : 4) + QuelmoNative.VideoPacketSlackBytes;
    }

    /// <summary>Opens a 4:2:0 software encoder (x264 or x265, preset ultrafast, zero-latency tuning) with VideoEncoderOpen.</summary>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Even width in pixels.</param>
    /// <param name="height">Even height in pixels.</param>
    /// <param name="framesPerSecond">Frame rate.</param>
    /// <param name="gopSize">Frames between key frames.</param>
    /// <param name="quality">0 (best) to 51: the CRF (H.264) or QP (HEVC).</param>
    /// <exception cref="CodecOpenException">The encoder refused the settings.</exception>
    /// <returns>The open encoder.</returns>
    public static VideoEncoder Open(VideoCodec codec, int width, int height, int framesPerSecond, int gopSize, int quality)
    {
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.VideoEncoderOpen));
        nint h = QuelmoNative.VideoEncoderOpen((int)codec, 0, width, height, framesPerSecond, gopSize, quality, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoEncoderOpen),
                                         $"{codec}, 0, {width}, {height}, {framesPerSecond}, {gopSize}, {quality}, false, false",
                                         OpenChecks.Video((int)codec, width, height, evenSizes: true));
        }
        return new VideoEncoder(new VideoEncoderHandle(h), codec, GpuVendor.Other, false, width, height);
    }

    /// <summary>
    /// Opens the encoder of <paramref name="vendor"/> (NVIDIA, Intel and AMD
    /// are hardware encoders; any other value the software encoder) with
    /// VideoEncoderOpen2. A hardware encoder that cannot open throws: there is
    /// no silent fallback, open again with <see cref="GpuVendor.Other"/>.
    /// </summary>
    /// <param name="vendor">The adapter vendor choosing the encoder.</param>
    /// <param name="fullChroma">A software encoder takes 4:4:4 instead of 4:2:0 (hardware encoders ignore it).</param>
    /// <param name="codec">H.264 or HEVC.</param>
    /// <param name="width">Even width in pixels.</param>
    /// <param name="height">Even height in pixels.</param>
    /// <param name="framesPerSecond">Frame rate.</param>
    /// <param name="gopSize">Frames between key frames (always 90 for AMD).</param>
    /// <param name="quality">0 (best) to 51.</param>
    /// <exception cref="CodecOpenException">The encoder does not exist here or refused the settings.</exception>
    /// <returns>The open encoder.</returns>
    public static VideoEncoder Open(GpuVendor vendor, bool fullChroma, VideoCodec codec, int width, int height,
                                    int framesPerSecond, int gopSize, int quality)
    {
        OpenChecks.RequireKnown(codec, nameof(QuelmoNative.VideoEncoderOpen2));
        nint h = QuelmoNative.VideoEncoderOpen2(fullChroma, (int)vendor, (int)codec, 0, width, height, framesPerSecond,
                                                gopSize, quality, false, false);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.VideoEncoderOpen2),
                                         $"{fullChroma}, {vendor}, {codec}, 0, {width}, {height}, {framesPerSecond}, {gopSize}, {quality}, false, false",
                                         OpenChecks.Video((int)codec, width, height, evenSizes: true));
        }
        return new VideoEncoder(new VideoEncoderHandle(h), codec, vendor, fullChroma, width, height);
    }

    /// <summary>The native object.</summary>
    public VideoEncoderHandle Handle => _handle;

    /// <summary>H.264 or HEVC.</summary>
    public VideoCodec Codec { get; }

    /// <summary>The vendor given at opening.</summary>
    public GpuVendor Vendor { get; }

    /// <summary>True for the NVIDIA, Intel and AMD encoders.</summary>
    public bool IsHardware { get; }

    /// <summary>True for a software encoder taking 4:4:4.</summary>
    public bool FullChroma { get; }

    /// <summary>Frame width in pixels.</summary>
    public int Width { get; }

    /// <summary>Frame height in pixels.</summary>
    public int Height { get; }

    /// <summary>The size a packet buffer must have (width*height*4 + 65536, *8 with full chroma).</summary>
    public int MaxPacketBytes => (int)Math.Min(_maxPacketBytes, int.MaxValue);

    /// <summary>Encodes a frame of B, G, R bytes (width*height*3).</summary>
    /// <exception cref="ArgumentException">A buffer is too small.</exception>
    /// <param name="frame">width*height*3 bytes.</param>
    /// <param name="packet">At least <see cref="MaxPacketBytes"/> bytes.</param>
    /// <param name="keyFrame">Make this frame a key frame.</param>
    /// <returns>Failed, NoOutput, or Output with the packet's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult EncodeBgr24(ReadOnlySpan<byte> frame, Span<byte> packet, bool keyFrame = false) =>
        Encode(&QuelmoNative.VideoEncodeRGB24, frame, (long)Width * Height * 3, packet, keyFrame);

    /// <summary>Encodes a frame of B, G, R, A bytes (width*height*4), the layout <see cref="ScreenCapture"/> delivers.</summary>
    /// <exception cref="ArgumentException">A buffer is too small.</exception>
    /// <param name="frame">width*height*4 bytes.</param>
    /// <param name="packet">At least <see cref="MaxPacketBytes"/> bytes.</param>
    /// <param name="keyFrame">Make this frame a key frame.</param>
    /// <returns>Failed, NoOutput, or Output with the packet's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult EncodeBgra32(ReadOnlySpan<byte> frame, Span<byte> packet, bool keyFrame = false) =>
        Encode(&QuelmoNative.VideoEncodeRGBA32, frame, (long)Width * Height * 4, packet, keyFrame);

    /// <summary>Encodes an I420 frame (width*height*3/2).</summary>
    /// <exception cref="ArgumentException">A buffer is too small.</exception>
    /// <param name="frame">width*height*3/2 bytes.</param>
    /// <param name="packet">At least <see cref="MaxPacketBytes"/> bytes.</param>
    /// <param name="keyFrame">Make this frame a key frame.</param>
    /// <returns>Failed, NoOutput, or Output with the packet's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult EncodeI420(ReadOnlySpan<byte> frame, Span<byte> packet, bool keyFrame = false) =>
        Encode(&QuelmoNative.VideoEncodeYUV420P, frame, BufferChecks.I420Bytes(Width, Height), packet, keyFrame);

    private CodecResult Encode(delegate*<nint, byte*, int, bool, byte*, int*, bool> export, ReadOnlySpan<byte> frame,
                               long frameBytes, Span<byte> packet, bool keyFrame)
    {
        BufferChecks.AtLeast(frame.Length, frameBytes, nameof(frame));
        BufferChecks.AtLeast(packet.Length, _maxPacketBytes, nameof(packet));
        int length = 0;
        using var lease = new HandleLease(_handle);
        fixed (byte* src = frame)
        fixed (byte* dst = packet)
        {
            bool ok = export(lease.Value, src, frame.Length, keyFrame, dst, &length);
            return CodecResult.FromNative(ok, length);
        }
    }

    /// <summary>Closes the encoder.</summary>
    public void Dispose() => _handle.Dispose();
}
