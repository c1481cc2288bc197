using System;
using System.Runtime.InteropServices;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>
/// A handle made by an open or initialize export. Null is invalid; release
/// calls the matching close or dispose export exactly once, whether the
/// owner disposes it or the garbage collector finalizes it.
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
}

/// <summary>An AAC or Opus encoder or decoder; released by AudioCodec_CloseCodec.</summary>
public sealed class AudioCodecHandle : QuelmoHandle
{
    internal AudioCodecHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.AudioCodec_CloseCodec(handle);
        return true;
    }
}

/// <summary>A 10 ms resampler; released by AudioResamplerClose.</summary>
public sealed class AudioResamplerHandle : QuelmoHandle
{
    internal AudioResamplerHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.AudioResamplerClose(handle);
        return true;
    }
}

/// <summary>A Speex encoder; released by SpeexEncoderDispose.</summary>
public sealed class SpeexEncoderHandle : QuelmoHandle
{
    internal SpeexEncoderHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.SpeexEncoderDispose(handle);
        return true;
    }
}

/// <summary>A Speex decoder; released by SpeexDecoderDispose.</summary>
public sealed class SpeexDecoderHandle : QuelmoHandle
{
    internal SpeexDecoderHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.SpeexDecoderDispose(handle);
        return true;
    }
}

/// <summary>A desktop capturer; released by DxgiScreenCapClose.</summary>
public sealed class ScreenCaptureHandle : QuelmoHandle
{
    internal ScreenCaptureHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.DxgiScreenCapClose(handle);
        return true;
    }
}

/// <summary>A software or vendor video encoder; released by VideoEncoderClose.</summary>
public sealed class VideoEncoderHandle : QuelmoHandle
{
    internal VideoEncoderHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.VideoEncoderClose(handle);
        return true;
    }
}

/// <summary>A VAAPI hardware-frame encoder; released by HwEncoderClose.</summary>
public sealed class HwEncoderHandle : QuelmoHandle
{
    internal HwEncoderHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.HwEncoderClose(handle);
        return true;
    }
}

/// <summary>A plain or window video decoder; released by VideoDecoderClose.</summary>
public sealed class VideoDecoderHandle : QuelmoHandle
{
    internal VideoDecoderHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.VideoDecoderClose(handle);
        return true;
    }
}

/// <summary>An MJPEG decoder; released by CloseMJpegDecoder.</summary>
public sealed class MJpegDecoderHandle : QuelmoHandle
{
    internal MJpegDecoderHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.CloseMJpegDecoder(handle);
        return true;
    }
}

/// <summary>A scaler-based B, G, R, A to I420 converter; released by RGBA32toI420ConverterClose.</summary>
public sealed class Rgba32ToI420ConverterHandle : QuelmoHandle
{
    internal Rgba32ToI420ConverterHandle(nint handle) : base(handle) { }

    /// <inheritdoc />
    protected override bool ReleaseHandle()
    {
        QuelmoNative.RGBA32toI420ConverterClose(handle);
        return true;
    }
}
