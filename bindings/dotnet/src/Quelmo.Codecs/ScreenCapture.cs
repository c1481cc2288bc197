using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// Captures one desktop output as rows of B, G, R, A pixels: on Linux a
/// RandR monitor of the X display named by DISPLAY, or in a Wayland session
/// (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland) the stream the desktop
/// portal's ScreenCast interface hands out over PipeWire, falling back to the
/// X display where there is no portal or it refuses. A portal that shows a
/// chooser asks the user at the first opening of the process only. The layout
/// is the one
/// <see cref="VideoEncoder.EncodeBgra32"/> reads. The A byte is copied as the
/// desktop image holds it and never set: an X server of depth 24 leaves it 0,
/// so do not read it as opacity (the encoders and converters ignore it). One
/// thread at a time: a call entered while another runs throws
/// <see cref="InvalidOperationException"/>.
/// </summary>
public sealed unsafe class ScreenCapture : IDisposable
{
    private readonly ScreenCaptureHandle _handle;
    private readonly CaptureGeometry _geometry;

    private ScreenCapture(ScreenCaptureHandle handle, CaptureGeometry geometry)
    {
        _handle = handle;
        _geometry = geometry;
    }

    /// <summary>
    /// Opens a capturer on output <paramref name="outputIndex"/>, counted from
    /// 0 over every adapter (X screen) and its outputs. Opening takes the
    /// first image itself: a capture right after it succeeds only if the
    /// desktop changed since. On Wayland a picture comes only when the screen
    /// changed: opening waits at most a quarter of a second for the first, and
    /// a capturer given none answers false until the screen changes.
    /// </summary>
    /// <exception cref="CodecOpenException">The output does not exist or cannot be captured.</exception>
    /// <param name="outputIndex">The output, counted from 0 over every adapter and its outputs.</param>
    /// <returns>The open capturer.</returns>
    public static ScreenCapture Open(int outputIndex)
    {
        CaptureGeometry geometry = default;
        nint h = QuelmoNative.DxgiScreenCapOpen(outputIndex, 0, (int*)&geometry);
        if (h == 0)
        {
            throw new CodecOpenException(nameof(QuelmoNative.DxgiScreenCapOpen), $"{outputIndex}, 0, geometry");
        }
        return new ScreenCapture(new ScreenCaptureHandle(h), geometry);
    }

    /// <summary>The native object.</summary>
    public ScreenCaptureHandle Handle => _handle;

    /// <summary>What opening reported.</summary>
    public CaptureGeometry Geometry => _geometry;

    /// <summary>Width of the output in pixels.</summary>
    public int Width => _geometry.Width;

    /// <summary>Height of the output in pixels.</summary>
    public int Height => _geometry.Height;

    /// <summary>Pixels from one row's start to the next (at least <see cref="Width"/>; 0 if opening took no image).</summary>
    public int StridePixels => _geometry.StridePixels;

    /// <summary>Bytes of one full picture: the buffer size <see cref="TryCapture"/> fills.</summary>
    public int FrameBytes => Math.Max(_geometry.StridePixels, _geometry.Width) * 4 * _geometry.Height;

    /// <summary>
    /// Waits up to 20 ms for a desktop image newer than the last one and
    /// copies as much of it as <paramref name="destination"/> holds (at most
    /// <see cref="FrameBytes"/>). False, with the destination untouched, when
    /// no new image came, and for good once the display changed mode or
    /// stopped answering, and on Wayland once the stream's format changed or
    /// the stream ended (open again). On X11 a call waits at most about
    /// 500 ms for the X server besides the 20 ms.
    /// </summary>
    /// <param name="destination">Receives B, G, R, A rows, row r at byte r * <see cref="StridePixels"/> * 4 (A as the desktop holds it: 0 on a depth-24 X server); at most <see cref="FrameBytes"/> bytes are written.</param>
    /// <returns>True when a new image was copied.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool TryCapture(Span<byte> destination)
    {
        using var lease = new HandleLease(_handle);
        fixed (byte* dst = destination)
        {
            return QuelmoNative.DxgiScreenCapCapture(lease.Value, dst, destination.Length);
        }
    }

    /// <summary>Closes the capturer.</summary>
    public void Dispose() => _handle.Dispose();
}
