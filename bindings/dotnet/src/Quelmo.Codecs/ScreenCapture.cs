using System;
using System.Diagnostics;
using System.Threading;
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
        handle.RaisePressure(NativeMemoryEstimate.ScreenCapture(Math.Max(geometry.StridePixels, geometry.Width), geometry.Height));
    }

    /// <summary>
    /// Opens a capturer on output <paramref name="outputIndex"/>, counted from
    /// 0 over every adapter (X screen) and its outputs. Opening takes the
    /// first image itself, and the first capture after it delivers that image
    /// (or a newer one), so a still desktop reaches the caller at once; later
    /// captures succeed only when the desktop changed. On Wayland a picture
    /// comes only when the screen changed: opening waits at most a quarter of
    /// a second for the first, and a capturer given none answers
    /// <see cref="CaptureStatus.NoNewImage"/> until the screen changes.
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
    /// no new image came, and for good once the capturer is lost (see
    /// <see cref="Capture"/>, which tells the two apart). On X11 a call waits
    /// at most about 500 ms for the X server besides the 20 ms.
    /// </summary>
    /// <param name="destination">Receives B, G, R, A rows, row r at byte r * <see cref="StridePixels"/> * 4 (A as the desktop holds it: 0 on a depth-24 X server); at most <see cref="FrameBytes"/> bytes are written.</param>
    /// <returns>True when a new image was copied.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public bool TryCapture(Span<byte> destination) => Capture(destination) == CaptureStatus.Captured;

    /// <summary>
    /// As <see cref="TryCapture"/>, saying why nothing was copied:
    /// <see cref="CaptureStatus.NoNewImage"/> when the desktop did not change
    /// (capture again later), <see cref="CaptureStatus.Lost"/> when the
    /// capturer is lost for good: the display changed mode or size or
    /// stopped answering, the desktop went away, or on Wayland the stream's
    /// format changed or the stream ended. A lost capturer never captures
    /// again: dispose it and <see cref="Open"/> a new one, which reports the
    /// output's new <see cref="Width"/> and <see cref="Height"/>.
    /// </summary>
    /// <param name="destination">As for <see cref="TryCapture"/>.</param>
    /// <returns>Captured, NoNewImage or Lost; once Lost, every later call returns Lost.</returns>
    /// <exception cref="ObjectDisposedException">The object is disposed.</exception>
    /// <exception cref="InvalidOperationException">Another thread is in a call on this object.</exception>
    public CaptureStatus Capture(Span<byte> destination)
    {
        using var lease = new HandleLease(_handle);
        if (_lost)
        {
            return CaptureStatus.Lost;
        }
        int before = QuelmoNative.GetLastErrorCode();
        long start = Stopwatch.GetTimestamp();
        bool captured;
        fixed (byte* dst = destination)
        {
            captured = QuelmoNative.DxgiScreenCapCapture(lease.Value, dst, destination.Length);
        }
        if (captured)
        {
            return CaptureStatus.Captured;
        }
        if (QuelmoNative.GetLastErrorCode() != (int)WindowDecoderError.CaptureLost)
        {
            return CaptureStatus.NoNewImage;
        }
        // The code is process-wide and never cleared, so once any capturer
        // was lost it reads 3001 after every false. Such a false is this
        // capturer's loss when the call stored the code, or when it came back
        // without the 20 ms wait an unchanged desktop takes (a lost capturer
        // answers at once; an empty destination is refused at once too).
        bool lost = before != (int)WindowDecoderError.CaptureLost ||
                    (!destination.IsEmpty && Stopwatch.GetElapsedTime(start) < s_quickFalse);
        Volatile.Write(ref _lost, lost);
        return lost ? CaptureStatus.Lost : CaptureStatus.NoNewImage;
    }

    private static readonly TimeSpan s_quickFalse = TimeSpan.FromMilliseconds(10);
    private bool _lost;

    /// <summary>
    /// True once <see cref="Capture"/> or <see cref="TryCapture"/> found the
    /// capturer lost for good: dispose it and open a new one.
    /// </summary>
    public bool IsLost => Volatile.Read(ref _lost);

    /// <summary>Closes the capturer.</summary>
    public void Dispose() => _handle.Dispose();
}

/// <summary>What <see cref="ScreenCapture.Capture"/> did.</summary>
public enum CaptureStatus
{
    /// <summary>No desktop image newer than the last one came; the destination is untouched.</summary>
    NoNewImage = 0,
    /// <summary>A new desktop image was copied into the destination.</summary>
    Captured = 1,
    /// <summary>The capturer is lost for good (the library's last error code is <see cref="WindowDecoderError.CaptureLost"/>): dispose it and open a new one.</summary>
    Lost = 2,
}
