using System;
using System.Runtime.InteropServices;
using System.Threading;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// A handle made by an open or initialize export. Null is invalid; release
/// calls the matching close or dispose export exactly once, whether the
/// owner disposes it or the garbage collector finalizes it. The native memory
/// the object holds is reported to the garbage collector as memory pressure
/// (an estimate by kind and size) from its opening to its release, so that
/// objects left undisposed are collected before the process runs short.
/// </summary>
public abstract class QuelmoHandle : SafeHandle
{
    private protected QuelmoHandle(nint handle) : base(IntPtr.Zero, ownsHandle: true) => SetHandle(handle);

    /// <inheritdoc />
    public override bool IsInvalid => handle == IntPtr.Zero;

    // 1 while a call of the owning object runs, 2 while a window decoder
    // changes its window: the native object takes one thread at a time, and
    // a second entry is refused instead of corrupting it (HandleLease).
    internal int Busy;

    // Calls running beside others: a window decoder's refresh and render
    // region, which its own lock serialises with a decode.
    internal int SharedCalls;

    private long _pressure;

    /// <summary>The native bytes reported to the garbage collector for this object.</summary>
    public long MemoryPressure => Interlocked.Read(ref _pressure);

    // Raises the reported bytes to at least total. Called right after the
    // opening or inside a call holding the handle, so never after release.
    internal void RaisePressure(long total)
    {
        long now = Interlocked.Read(ref _pressure);
        while (total > now)
        {
            long seen = Interlocked.CompareExchange(ref _pressure, total, now);
            if (seen == now)
            {
                GC.AddMemoryPressure(total - now);
                return;
            }
            now = seen;
        }
    }

    /// <inheritdoc />
    protected sealed override bool ReleaseHandle()
    {
        Close(handle);
        long reported = Interlocked.Exchange(ref _pressure, 0);
        if (reported > 0)
        {
            GC.RemoveMemoryPressure(reported);
        }
        return true;
    }

    // The matching close or dispose export.
    private protected abstract void Close(nint native);
}

/// <summary>An AAC or Opus encoder or decoder; released by AudioCodec_CloseCodec.</summary>
public sealed class AudioCodecHandle : QuelmoHandle
{
    internal AudioCodecHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.AudioCodec_CloseCodec(native);
}

/// <summary>A 10 ms resampler; released by AudioResamplerClose.</summary>
public sealed class AudioResamplerHandle : QuelmoHandle
{
    internal AudioResamplerHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.AudioResamplerClose(native);
}

/// <summary>A Speex encoder; released by SpeexEncoderDispose.</summary>
public sealed class SpeexEncoderHandle : QuelmoHandle
{
    internal SpeexEncoderHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.SpeexEncoderDispose(native);
}

/// <summary>A Speex decoder; released by SpeexDecoderDispose.</summary>
public sealed class SpeexDecoderHandle : QuelmoHandle
{
    internal SpeexDecoderHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.SpeexDecoderDispose(native);
}

/// <summary>A desktop capturer; released by DxgiScreenCapClose.</summary>
public sealed class ScreenCaptureHandle : QuelmoHandle
{
    internal ScreenCaptureHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.DxgiScreenCapClose(native);
}

/// <summary>A software or vendor video encoder; released by VideoEncoderClose.</summary>
public sealed class VideoEncoderHandle : QuelmoHandle
{
    internal VideoEncoderHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.VideoEncoderClose(native);
}

/// <summary>A VAAPI hardware-frame encoder; released by HwEncoderClose.</summary>
public sealed class HwEncoderHandle : QuelmoHandle
{
    internal HwEncoderHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.HwEncoderClose(native);
}

/// <summary>A plain or window video decoder; released by VideoDecoderClose.</summary>
public sealed class VideoDecoderHandle : QuelmoHandle
{
    internal VideoDecoderHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.VideoDecoderClose(native);
}

/// <summary>An MJPEG decoder; released by CloseMJpegDecoder.</summary>
public sealed class MJpegDecoderHandle : QuelmoHandle
{
    internal MJpegDecoderHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.CloseMJpegDecoder(native);
}

/// <summary>A scaler-based B, G, R, A to I420 converter; released by RGBA32toI420ConverterClose.</summary>
public sealed class Rgba32ToI420ConverterHandle : QuelmoHandle
{
    internal Rgba32ToI420ConverterHandle(nint handle) : base(handle) { }

    private protected override void Close(nint native) => QuelmoNative.RGBA32toI420ConverterClose(native);
}
