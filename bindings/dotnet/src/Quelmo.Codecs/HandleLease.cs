using System;
using System.Threading;

namespace Quelmo.Codecs;

/// <summary>How a call shares its object with calls on other threads.</summary>
internal enum LeaseKind
{
    // Any call on the object: one at a time.
    Exclusive,
    // A window decoder's refresh and render-region change, which the native
    // object draws under its own lock: allowed beside a decode (a paint
    // handler on the UI thread while another thread decodes), and beside
    // each other, but not beside a window change.
    Shared,
    // A window decoder's window change, which rebuilds what the shared calls
    // use: nothing else may run.
    WindowChange,
}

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
    private const int ExclusiveCall = 1, WindowChange = 2;

    private readonly QuelmoHandle _handle;
    private readonly LeaseKind _kind;

    public HandleLease(QuelmoHandle handle, LeaseKind kind = LeaseKind.Exclusive)
    {
        bool added = false;
        handle.DangerousAddRef(ref added);
        if (!TryEnter(handle, kind))
        {
            handle.DangerousRelease();
            throw new InvalidOperationException(
                "another thread is using this object: a codec object takes one call at a time.");
        }
        _handle = handle;
        _kind = kind;
        Value = handle.DangerousGetHandle();
    }

    public nint Value { get; }

    public void Dispose()
    {
        if (_kind == LeaseKind.Shared)
        {
            Interlocked.Decrement(ref _handle.SharedCalls);
        }
        else
        {
            Volatile.Write(ref _handle.Busy, 0);
        }
        _handle.DangerousRelease();
    }

    // Interlocked operations are full fences: of a window change and a shared
    // call entering at once, at least one sees the other and backs out.
    private static bool TryEnter(QuelmoHandle handle, LeaseKind kind)
    {
        switch (kind)
        {
            case LeaseKind.Exclusive:
                return Interlocked.CompareExchange(ref handle.Busy, ExclusiveCall, 0) == 0;
            case LeaseKind.Shared:
                Interlocked.Increment(ref handle.SharedCalls);
                if (Volatile.Read(ref handle.Busy) != WindowChange)
                {
                    return true;
                }
                Interlocked.Decrement(ref handle.SharedCalls);
                return false;
            default:
                if (Interlocked.CompareExchange(ref handle.Busy, WindowChange, 0) != 0)
                {
                    return false;
                }
                if (Volatile.Read(ref handle.SharedCalls) == 0)
                {
                    return true;
                }
                Volatile.Write(ref handle.Busy, 0);
                return false;
        }
    }
}
