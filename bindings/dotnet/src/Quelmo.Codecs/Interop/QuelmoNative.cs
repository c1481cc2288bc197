using System.ComponentModel;
using System.Runtime.CompilerServices;

// Every argument and result at this boundary is blittable (ints, one-byte
// booleans marshalled by the source generator, pointers), so the runtime
// never marshals anything behind the caller's back.
[assembly: DisableRuntimeMarshalling]

namespace Quelmo.Codecs.Interop;

/// <summary>
/// The exports of libQuelmoCodecs, one declaration each, with the exact types
/// of include/quelmo_codecs.h: <c>int32_t</c> is <see cref="int"/>, <c>QcBool</c>
/// is a one-byte <see cref="bool"/>, buffers are pointers, handles are
/// <see cref="nint"/>. Nothing here checks a buffer size or owns a handle:
/// the types in <see cref="Quelmo.Codecs"/> do that. Hidden from
/// IntelliSense: each declaration is documented by the header it mirrors.
/// </summary>
[EditorBrowsable(EditorBrowsableState.Never)]
public static unsafe partial class QuelmoNative
{
    /// <summary>The name every declaration binds: libQuelmoCodecs.so on Linux.</summary>
    public const string LibraryName = "QuelmoCodecs";
}
