using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>Process-wide state of the library.</summary>
public static class QuelmoLibrary
{
    /// <summary>
    /// The last error code: 0 until a window decoder's opening or window
    /// change records a failure; a later success never clears it.
    /// </summary>
    public static int LastErrorCode => QuelmoNative.GetLastErrorCode();
}
