using System;

namespace Quelmo.Codecs;

/// <summary>
/// An open or initialize export returned no object: the codec, device or
/// output does not exist here, or refused the settings.
/// <see cref="Reason"/> says which argument check failed where the binding
/// can tell; a window decoder's <see cref="WindowError"/> names the step.
/// </summary>
public sealed class CodecOpenException : Exception
{
    /// <summary>Creates the exception for the export that failed.</summary>
    /// <param name="export">The name of the export that returned null.</param>
    /// <param name="arguments">Its arguments as text, for the message.</param>
    /// <param name="lastErrorCode">The library's last error code after the failure, where the export records one; else 0.</param>
    public CodecOpenException(string export, string arguments, int lastErrorCode = 0)
        : this(export, arguments, lastErrorCode != 0 ? CodecOpenReason.WindowDecoderStep : CodecOpenReason.Refused,
               lastErrorCode)
    {
    }

    /// <summary>Creates the exception for the export that failed, with the reason the binding found.</summary>
    /// <param name="export">The name of the export that returned null.</param>
    /// <param name="arguments">Its arguments as text, for the message.</param>
    /// <param name="reason">Which check failed, or <see cref="CodecOpenReason.Refused"/> when none the binding knows did.</param>
    /// <param name="lastErrorCode">The library's last error code after the failure, where the export records one; else 0.</param>
    public CodecOpenException(string export, string arguments, CodecOpenReason reason, int lastErrorCode = 0)
        : base($"{export}({arguments}) returned no object: {Describe(reason, lastErrorCode)}")
    {
        Export = export;
        Reason = reason;
        LastErrorCode = lastErrorCode;
    }

    /// <summary>The export that returned null.</summary>
    public string Export { get; }

    /// <summary>Which argument check failed, as far as the binding can tell.</summary>
    public CodecOpenReason Reason { get; }

    /// <summary>The library's last error code after the failure, where the export records one; else 0.</summary>
    public int LastErrorCode { get; }

    /// <summary>A window decoder's last error code by name (<see cref="WindowDecoderError.None"/> for every other export).</summary>
    public WindowDecoderError WindowError => (WindowDecoderError)LastErrorCode;

    private static string Describe(CodecOpenReason reason, int lastErrorCode) => reason switch
    {
        CodecOpenReason.UnknownCodec => "the codec is not one the library knows",
        CodecOpenReason.NonPositiveSize => "a size or count is not positive",
        CodecOpenReason.OddSize => "a width or height is odd",
        CodecOpenReason.UnsupportedRate => "the codec does not take this sample rate",
        CodecOpenReason.UnsupportedChannels => "the codec does not take this channel count",
        CodecOpenReason.UnsupportedFrameSize => "the codec does not take this frame size",
        CodecOpenReason.UnsupportedFormat => "the sample format is not 16 or 32",
        CodecOpenReason.WindowDecoderStep =>
            $"{(Enum.IsDefined((WindowDecoderError)lastErrorCode) ? ((WindowDecoderError)lastErrorCode).ToString() : "step")} (last error code {lastErrorCode})",
        _ => "the codec, device or output is not available here, or refused the settings",
    };
}

/// <summary>Which check an open failed, as <see cref="CodecOpenException.Reason"/> reports it.</summary>
public enum CodecOpenReason
{
    /// <summary>No argument check the binding knows failed: the codec, device or output is not available here, or the codec refused the settings.</summary>
    Refused = 0,
    /// <summary>The codec or codec kind is not one the library knows.</summary>
    UnknownCodec,
    /// <summary>A width, height, rate, count or limit is zero or negative.</summary>
    NonPositiveSize,
    /// <summary>A width or height is odd where pictures are 4:2:0.</summary>
    OddSize,
    /// <summary>The codec does not take this sample rate (the resampler: below 100 or above 768000 Hz).</summary>
    UnsupportedRate,
    /// <summary>The codec does not take this channel count.</summary>
    UnsupportedChannels,
    /// <summary>The codec does not take this frame size (AAC: 1024; Opus: 2.5 to 120 ms, at most 960 samples to encode; Speex: 160 or 320).</summary>
    UnsupportedFrameSize,
    /// <summary>The resampler's input format is neither 16 nor 32.</summary>
    UnsupportedFormat,
    /// <summary>A window decoder's opening step failed: <see cref="CodecOpenException.WindowError"/> names it.</summary>
    WindowDecoderStep,
}

/// <summary>
/// The last error codes, as include/quelmo_codecs.h names them (the
/// QcWindowError enum, QC_ERROR_*): a window decoder's opening or window
/// change, and a desktop capturer's opening and capture.
/// </summary>
public enum WindowDecoderError
{
    /// <summary>No failure recorded.</summary>
    None = 0,
    /// <summary>FFmpeg has no decoder for the codec.</summary>
    NoDecoder = 1001,
    /// <summary>The codec context cannot be allocated.</summary>
    ContextAllocation = 1002,
    /// <summary>The decoder cannot be opened.</summary>
    DecoderOpen = 1004,
    /// <summary>The decoding frame cannot be allocated.</summary>
    FrameAllocation = 1005,
    /// <summary>The decoding frame's buffers cannot be allocated.</summary>
    FrameBuffers = 1006,
    /// <summary>The decoding frame cannot be made writable.</summary>
    FrameWritable = 1007,
    /// <summary>The packet cannot be allocated.</summary>
    PacketAllocation = 1008,
    /// <summary>The NV12 transfer frame cannot be made writable.</summary>
    TransferFrameWritable = 1009,
    /// <summary>The NV12 transfer frame's buffers cannot be allocated.</summary>
    TransferFrameBuffers = 1010,
    /// <summary>The Direct3D 9 library cannot be loaded.</summary>
    D3D9Load = 2001,
    /// <summary>The DXVA2 library cannot be loaded.</summary>
    Dxva2Load = 2002,
    /// <summary>Direct3DCreate9 is not found.</summary>
    D3D9CreateMissing = 2003,
    /// <summary>DXVA2CreateDirect3DDeviceManager9 is not found.</summary>
    DeviceManagerMissing = 2004,
    /// <summary>The Direct3D 9 object cannot be created.</summary>
    D3D9Object = 2005,
    /// <summary>The Direct3D device manager cannot be created.</summary>
    DeviceManager = 2007,
    /// <summary>The device cannot be bound to the device manager.</summary>
    DeviceBind = 2008,
    /// <summary>The device handle cannot be opened.</summary>
    DeviceHandle = 2009,
    /// <summary>The video decoder service cannot be obtained.</summary>
    DecoderService = 2010,
    /// <summary>The decoder device GUIDs cannot be retrieved.</summary>
    DecoderGuids = 2011,
    /// <summary>No decoder device matches the codec with NV12 output.</summary>
    NoDecoderDevice = 2012,
    /// <summary>No decoder configuration can be chosen.</summary>
    DecoderConfiguration = 2013,
    /// <summary>The surface arrays cannot be allocated.</summary>
    SurfaceArrays = 2014,
    /// <summary>The video surfaces cannot be created.</summary>
    VideoSurfaces = 2015,
    /// <summary>The DXVA2 video decoder cannot be created.</summary>
    Dxva2Decoder = 2016,
    /// <summary>Device creation failed: out of video memory.</summary>
    DeviceOutOfVideoMemory = 20061,
    /// <summary>Device creation failed: not available.</summary>
    DeviceNotAvailable = 20062,
    /// <summary>Device creation failed: device lost.</summary>
    DeviceLost = 20063,
    /// <summary>Device creation failed with any other error.</summary>
    DeviceOther = 20064,
    /// <summary>
    /// A desktop capture returned false because its capturer is lost for good
    /// (the display's mode or size changed, the desktop or the stream went
    /// away): close it and open a new one (<see cref="CaptureStatus.Lost"/>).
    /// </summary>
    CaptureLost = 3001,
    /// <summary>
    /// A system library the opening needs could not be loaded (on Linux the
    /// XCB libraries, libdbus-1, libpipewire-0.3); the library's log names it.
    /// </summary>
    LibraryMissing = 3002,
}
