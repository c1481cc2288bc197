// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>The process-wide last error code (0 until a window decoder failure records one).</summary>
    [LibraryImport(LibraryName)]
    public static partial int GetLastErrorCode();
}
