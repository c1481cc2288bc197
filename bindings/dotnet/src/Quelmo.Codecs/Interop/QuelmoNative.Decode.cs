// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>Most pixels of a picture a video decoder delivers (H.264 and HEVC level 6.2).</summary>
    public const int MaxDecodedPicturePixels = 35651584;

    /// <summary>Most pixels of a picture the MJPEG decoder takes (QC_MJPEG_MAX_PICTURE_PIXELS); larger images are refused.</summary>
    public const int MaxMJpegPicturePixels = 16777216;

    [LibraryImport(LibraryName)]
    public static partial nint VideoDecoderOpen2(nint window, int vendor, int codec, int threadCount, int width,
                                                 int height, [MarshalAs(UnmanagedType.U1)] bool callerFlag1,
                                                 [MarshalAs(UnmanagedType.U1)] bool callerFlag2);

    [LibraryImport(LibraryName)]
    public static partial nint VideoDecoderOpen(int codec, int threadCount, int width, int height,
                                                [MarshalAs(UnmanagedType.U1)] bool callerFlag1,
                                                [MarshalAs(UnmanagedType.U1)] bool callerFlag2);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool VideoDecode(nint decoder, byte* packet, int packetLength, byte* picture,
                                           int* pictureLength);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool VideoDecodeToRGBA32(nint decoder, byte* packet, int packetLength, byte* picture,
                                                   int* pictureLength);

    [LibraryImport(LibraryName)]
    public static partial void VideoDecoderClose(nint decoder);

    [LibraryImport(LibraryName)]
    public static partial void VideoDecoderChangeRenderRegion(nint decoder, int x, int y, int width, int height);

    [LibraryImport(LibraryName)]
    public static partial void VideoDecoderChangeDxva2HWND(nint decoder, nint window);

    [LibraryImport(LibraryName)]
    public static partial int VideoDecoderRefresh(nint decoder);

    [LibraryImport(LibraryName)]
    public static partial nint OpenMJpegDecoder(int width, int height, [MarshalAs(UnmanagedType.U1)] bool callerFlag1,
                                                [MarshalAs(UnmanagedType.U1)] bool callerFlag2);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool DecodeMJpegToRGB(nint decoder, byte* image, int length, byte* colour);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool DecodeMJpegToRGBA32(nint decoder, byte* image, int length,
                                                   [MarshalAs(UnmanagedType.U1)] bool unused, byte* colour,
                                                   byte* i420);

    [LibraryImport(LibraryName)]
    public static partial void CloseMJpegDecoder(nint decoder);
}
