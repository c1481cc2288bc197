// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

/// <summary>What <see cref="QuelmoNative.DxgiScreenCapOpen"/> writes through its int pointer.</summary>
[StructLayout(LayoutKind.Sequential)]
public struct CaptureGeometry
{
    /// <summary>Width of the output in pixels.</summary>
    public int Width;
    /// <summary>Height of the output in pixels.</summary>
    public int Height;
    /// <summary>Row pitch in pixels (at least <see cref="Width"/>); 0 when opening took no frame.</summary>
    public int StridePixels;
    /// <summary>Equal to <see cref="Height"/>.</summary>
    public int HeightAgain;
}

public static unsafe partial class QuelmoNative
{
    /// <summary>Opens a capturer; <paramref name="geometry"/> is null or the address of a <see cref="CaptureGeometry"/>.</summary>
    [LibraryImport(LibraryName)]
    public static partial nint DxgiScreenCapOpen(int outputIndex, int kept, int* geometry);

    [LibraryImport(LibraryName)]
    [return: MarshalAs(UnmanagedType.U1)]
    public static partial bool DxgiScreenCapCapture(nint cap, byte* destination, int byteCount);

    [LibraryImport(LibraryName)]
    public static partial void DxgiScreenCapClose(nint cap);
}
