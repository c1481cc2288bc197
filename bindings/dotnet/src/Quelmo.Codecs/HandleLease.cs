using System.Runtime.InteropServices;

namespace Quelmo.Codecs;

/// <summary>
/// Keeps a handle alive for the length of one native call, so that a
/// Dispose on another thread cannot release the object under the call; a
/// disposed handle throws <see cref="System.ObjectDisposedException"/>.
/// </summary>
internal readonly ref struct HandleLease
{
    private readonly SafeHandle _handle;

    public HandleLease(SafeHandle handle)
    {
        bool added = false;
        handle.DangerousAddRef(ref added);
        _handle = handle;
        Value = handle.DangerousGetHandle();
    }

    public nint Value { get; }

    public void Dispose() => _handle.DangerousRelease();
}
