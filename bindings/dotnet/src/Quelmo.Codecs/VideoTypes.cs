namespace Quelmo.Codecs;

/// <summary>The compressed video format.</summary>
public enum VideoCodec
{
    /// <summary>H.264 (Annex-B).</summary>
    H264 = 0,
    /// <summary>HEVC (Annex-B).</summary>
    Hevc = 1,
}

/// <summary>A graphics adapter's vendor, as <see cref="GraphicsAdapters"/> reports it and the vendor encoders and decoders take it.</summary>
public enum GpuVendor
{
    /// <summary>Any other vendor: the software codecs.</summary>
    Other = 0,
    /// <summary>Microsoft: the software codecs.</summary>
    Microsoft = 1,
    /// <summary>NVIDIA: NVENC encoders, CUVID decoders.</summary>
    Nvidia = 2,
    /// <summary>Intel: Quick Sync encoders and decoders.</summary>
    Intel = 3,
    /// <summary>AMD: AMF encoders (no vendor decoder).</summary>
    Amd = 4,
}

/// <summary>A rectangle of a window, in pixels from its top-left corner: where a window decoder draws.</summary>
/// <param name="X">Left edge.</param>
/// <param name="Y">Top edge.</param>
/// <param name="Width">Width.</param>
/// <param name="Height">Height.</param>
public readonly record struct RenderRegion(int X, int Y, int Width, int Height);
