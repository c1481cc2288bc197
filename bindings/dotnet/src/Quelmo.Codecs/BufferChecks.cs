using System;

namespace Quelmo.Codecs;

// The native calls take no capacity for most buffers: every size they would
// read or write is checked here first, against the bound the header gives.
internal static class BufferChecks
{
    public static void AtLeast(int length, long required, string name)
    {
        if (length < required)
        {
            throw new ArgumentException(
                $"{name} holds {length} elements; this call needs at least {required}.", name);
        }
    }

    public static void EvenPositive(int width, int height)
    {
        if (width <= 0 || height <= 0 || (width & 1) != 0 || (height & 1) != 0)
        {
            throw new ArgumentOutOfRangeException(
                width <= 0 || (width & 1) != 0 ? nameof(width) : nameof(height),
                $"{width}x{height}: picture sizes are positive and even.");
        }
    }

    public static long I420Bytes(int width, int height) => (long)width * height * 3 / 2;
}
