// Each declaration is the header's, documented there.
#pragma warning disable CS1591
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Interop;

public static unsafe partial class QuelmoNative
{
    /// <summary>
    /// The library's diagnostics hook: <paramref name="callback"/> is a
    /// <c>void (int level, const char* message, void* user)</c> function
    /// pointer (0 puts everything back as before), called for every message at
    /// <paramref name="level"/> or more severe. Use
    /// <see cref="Quelmo.Codecs.QuelmoLibrary.SetLogHandler"/> instead.
    /// </summary>
    /// <param name="callback">An unmanaged function pointer, or 0.</param>
    /// <param name="level">The least severe level passed on (FFmpeg's numbers: 16 error, 24 warning, 32 info, ...).</param>
    /// <param name="user">Handed back to every call of <paramref name="callback"/>.</param>
    [LibraryImport(LibraryName)]
    public static partial void QcSetLogHandler(nint callback, int level, nint user);
}
