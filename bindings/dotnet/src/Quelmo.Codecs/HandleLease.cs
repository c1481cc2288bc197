using System;
using System.Threading;

namespace Quelmo.Codecs;

/// <summary>
/// Keeps a handle alive for the length of one native call, so that a
/// Dispose on another thread cannot release the object under the call (a
/// disposed handle throws <see cref="ObjectDisposedException"/>), and admits
/// one call at a time: a call entered while another runs on the same object
/// throws <see cref="InvalidOperationException"/> instead of reaching the
/// native object, which takes one thread at a time.
/// </summary>
internal readonly ref struct HandleLease
{
    private readonly QuelmoHandle _handle;

    public HandleLease(QuelmoHandle handle)
    {
        bool added = false;
        handle.DangerousAddRef(ref added);
        if (Interlocked.CompareExchange(ref handle.Busy, 1, 0) != 0)
        {
            handle.DangerousRelease();
            throw new InvalidOperationException(
                "another thread is using this object: a codec object takes one call at a time.");
        }
        _handle = handle;
        Value = handle.DangerousGetHandle();
    }

    public nint Value { get; }

    public void Dispose()
    {
        Volatile.Write(ref _handle.Busy, 0);
        _handle.DangerousRelease();
    }
}
