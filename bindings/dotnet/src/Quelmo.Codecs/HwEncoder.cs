using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Encodes I420 frames to H.264 (constrained baseline) on the default VAAPI
/// device. Sending a frame and collecting packets are separate calls:
/// after each <see cref="SendFrame"/>, call <see cref="ReceivePacket"/>
/// until it gives no output. One thread at a time.
/// </summary>
public sealed unsafe class HwEncoder : IDisposable
{
    private readonly HwEncoderHandle _handle;

    private HwEncoder(HwEncoderHandle handle, int width, int height)
    {
        _handle = handle;
        handle.RaisePressure(NativeMemoryEstimate.HwEncoder(width, height));
        Width = width;
        Height = height;
    }

    /// <summary>Opens the encoder (HwOpenEncoder); <paramref name="bitRate"/> is in bits per second.</summary>
    /// <exception cref="CodecOpenException">No VAAPI device or encoder, or it refused the settings.</exception>
    /// <param name="width">Frame width, positive and even.</param>
    /// <param name="height">Frame height, positive and even.</param>
    /// <param name="bitRate">Bits per second.</param>
    /// <param name="framesPerSecond">Frame rate.</param>
    /// <returns>The open encoder.</returns>
    public static HwEncoder Open(int width, int height, int bitRate, int framesPerSecond)
    {
        nint h = QuelmoNative.HwOpenEncoder(0, width, height, bitRate, framesPerSecond);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.HwOpenEncoder),
                                         $"0, {width}, {height}, {bitRate}, {framesPerSecond}");
        }
        return new HwEncoder(new HwEncoderHandle(h), width, height);
    }

    /// <summary>The native object.</summary>
    public HwEncoderHandle Handle => _handle;

    /// <summary>Frame width in pixels.</summary>
    public int Width { get; }

    /// <summary>Frame height in pixels.</summary>
    public int Height { get; }

    /// <summary>The size a packet buffer must have.</summary>
    public int MaxPacketBytes => (int)Math.Min(PacketBound, int.MaxValue);

    private long PacketBound => (long)Width * Height * 4 + QuelmoNative.VideoPacketSlackBytes;

    /// <summary>
    /// Uploads one I420 frame (width*height*3/2) and sends it. False when the
    /// upload fails or the encoder refuses it (its queue is full because
    /// packets were not collected).
    /// </summary>
    /// <exception cref="ArgumentException">The frame is too small.</exception>
    /// <param name="i420">One I420 frame, width*height*3/2 bytes.</param>
    /// <returns>True when the frame was sent.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool SendFrame(ReadOnlySpan<byte> i420)
    {
        BufferChecks.AtLeast(i420.Length, BufferChecks.I420Bytes(Width, Height), nameof(i420));
        using var lease = new HandleLease(_handle);
        fixed (byte* src = i420)
        {
            return QuelmoNative.HwEncodeYUV420P(lease.Value, src, i420.Length);
        }
    }

    /// <summary>Collects at most one packet.</summary>
    /// <exception cref="ArgumentException">The packet buffer is shorter than <see cref="MaxPacketBytes"/>.</exception>
    /// <param name="packet">At least <see cref="MaxPacketBytes"/> bytes.</param>
    /// <returns>Failed, NoOutput (nothing ready), or Output with the packet's length.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CodecResult ReceivePacket(Span<byte> packet)
    {
        BufferChecks.AtLeast(packet.Length, PacketBound, nameof(packet));
        int length = 0;
        using var lease = new HandleLease(_handle);
        fixed (byte* dst = packet)
        {
            bool ok = QuelmoNative.HwGetEncodedFrame(lease.Value, dst, &length);
            return CodecResult.FromNative(ok, length);
        }
    }

    /// <summary>Closes the encoder.</summary>
    public void Dispose() => _handle.Dispose();
}
