// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>Packet bytes a video encoder may need beyond its per-pixel bound.</summary>
    public const int VideoPacketSlackBytes = 65536;

    [LibraryImport(LibraryName)]
    public static partial nint VideoEncoderOpen2([MarshalAs(UnmanagedType.U1)] bool fullChroma, int gpuVendor, int codec,
                                                 int unused, int width, int height, int framesPerSecond, int gopSize,
                                                 int quality, [MarshalAs(UnmanagedType.U1)] bool callerFlag1,
                                                 [MarshalAs(UnmanagedType.U1)] bool callerFlag2);

    [LibraryImport(LibraryName)]
    public static partial nint VideoEncoderOpen(int codec, int unused, int width, int height, int framesPerSecond,
                                                int gopSize, int quality, [MarshalAs(UnmanagedType.U1)] bool callerFlag1,
                                                [MarshalAs(UnmanagedType.U1)] bool callerFlag2);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool VideoEncodeRGB24(nint encoder, byte* frame, int frameLength,
                                                [MarshalAs(UnmanagedType.U1)] bool keyFrame, byte* packet,
                                                int* packetLength);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool VideoEncodeRGBA32(nint encoder, byte* frame, int frameLength,
                                                 [MarshalAs(UnmanagedType.U1)] bool keyFrame, byte* packet,
                                                 int* packetLength);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool VideoEncodeYUV420P(nint encoder, byte* frame, int frameLength,
                                                  [MarshalAs(UnmanagedType.U1)] bool keyFrame, byte* packet,
                                                  int* packetLength);

    [LibraryImport(LibraryName)]
    public static partial void VideoEncoderClose(nint encoder);

    [LibraryImport(LibraryName)]
    public static partial nint HwOpenEncoder(int unused, int width, int height, int bitRate, int framesPerSecond);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool HwEncodeYUV420P(nint encoder, byte* frame, int frameLength);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool HwGetEncodedFrame(nint encoder, byte* packet, int* packetLength);

    [LibraryImport(LibraryName)]
    public static partial void HwEncoderClose(nint encoder);

    /// <summary>Writes one GpuVendor code per adapter (null only counts them); -1 when the listing is unavailable.</summary>
    [LibraryImport(LibraryName)]
    public static partial int GetCpuList(int* vendorCodes);
}
