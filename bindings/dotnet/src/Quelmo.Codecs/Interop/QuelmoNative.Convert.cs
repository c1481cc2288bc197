// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>I420 (width*height*3/2 bytes) to R, G, B, A (width*height*4 bytes).</summary>
    [LibraryImport(LibraryName)]
    public static partial void YUV420PtoRGBA32(byte* src, byte* dst, int width, int height);

    [LibraryImport(LibraryName)]
    public static partial void ConvertYUY2toRGB24(int width, int height, byte* srcYuy2, byte* dstRgb24,
                                                  [MarshalAs(UnmanagedType.U1)] bool swapChroma,
                                                  [MarshalAs(UnmanagedType.U1)] bool flip);

    [LibraryImport(LibraryName)]
    public static partial void ConvertYUY2toRGBA32(int width, int height, byte* srcYuy2, byte* dstRgba32,
                                                   byte* dstI420, [MarshalAs(UnmanagedType.U1)] bool swapChroma,
                                                   [MarshalAs(UnmanagedType.U1)] bool flip,
                                                   [MarshalAs(UnmanagedType.U1)] bool mirror);

    [LibraryImport(LibraryName)]
    public static partial void RGB24toYUV420P(int width, int height, byte* srcRgb24, byte* dstI420);

    [LibraryImport(LibraryName)]
    public static partial void RGBA32toYUV420P(int width, int height, byte* srcRgba32, byte* dstI420);

    [LibraryImport(LibraryName)]
    public static partial nint RGBA32toI420ConverterOpen(int sourceWidth, int sourceHeight, int destinationWidth,
                                                         int destinationHeight);

    [LibraryImport(LibraryName)]
    public static partial void RGBA32toI420ConverterAction(nint converter, byte* srcBgra32, byte* dstI420);

    [LibraryImport(LibraryName)]
    public static partial void RGBA32toI420ConverterClose(nint converter);
}
