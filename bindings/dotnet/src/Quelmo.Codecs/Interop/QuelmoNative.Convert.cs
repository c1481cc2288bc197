using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>I420 (width*height*3/2 bytes) to R, G, B, A (width*height*4 bytes).</summary>
    [LibraryImport(LibraryName)]
    public static partial void YUV420PtoRGBA32(byte* src, byte* dst, int width, int height);
}
