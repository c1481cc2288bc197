using System;
using System.Runtime.InteropServices;

namespace Quelmo.Codecs;

// A decoder's own picture buffer, outside the managed heap: the GC neither
// counts nor moves it. Allocated once at the largest picture the decoder may
// write; the allocator maps pages of a block this large on demand, so only
// the bytes pictures reach are ever resident.
internal sealed unsafe class NativePictureBuffer : SafeHandle
{
    public NativePictureBuffer(long bytes) : base(IntPtr.Zero, ownsHandle: true)
    {
        Bytes = bytes;
        SetHandle((nint)NativeMemory.Alloc((nuint)bytes));
    }

    public long Bytes { get; }

    public byte* Pointer => (byte*)handle;

    public override bool IsInvalid => handle == IntPtr.Zero;

    protected override bool ReleaseHandle()
    {
        NativeMemory.Free((void*)handle);
        return true;
    }
}
