using System;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>The machine's graphics adapters (GetCpuList).</summary>
public static unsafe class GraphicsAdapters
{
    // Room for adapters that appear between counting and listing, since the
    // listing call takes no capacity.
    private const int Headroom = 16;

    /// <summary>
    /// The vendor of every graphics adapter, in the platform's order (PCI
    /// address order on Linux). False when the platform's listing is unavailable.
    /// </summary>
    /// <param name="vendors">The vendors, one per adapter; empty when the listing is unavailable.</param>
    /// <returns>True when the listing worked.</returns>
    public static bool TryGetVendors(out GpuVendor[] vendors)
    {
        vendors = Array.Empty<GpuVendor>();
        int count = QuelmoNative.GetCpuList(null);
        if (count < 0)
        {
            return false;
        }
        var codes = new int[count + Headroom];
        fixed (int* p = codes)
        {
            count = QuelmoNative.GetCpuList(p);
        }
        if (count < 0)
        {
            return false;
        }
        vendors = new GpuVendor[Math.Min(count, codes.Length)];
        for (int i = 0; i < vendors.Length; i++)
        {
            vendors[i] = (GpuVendor)codes[i];
        }
        return true;
    }
}
