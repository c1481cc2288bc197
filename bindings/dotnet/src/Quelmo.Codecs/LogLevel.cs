namespace Quelmo.Codecs;

/// <summary>How severe a library message is (FFmpeg's levels, which the native hook uses).</summary>
public enum QuelmoLogLevel
{
    /// <summary>Nothing: a handler at this level receives no message.</summary>
    Quiet = -8,
    /// <summary>Something went wrong and the process cannot go on safely.</summary>
    Panic = 0,
    /// <summary>Something went wrong that cannot be recovered from.</summary>
    Fatal = 8,
    /// <summary>Something went wrong; the call fails or the data is damaged.</summary>
    Error = 16,
    /// <summary>Something looks wrong and may cause trouble.</summary>
    Warning = 24,
    /// <summary>Standard information (x264's settings, for one).</summary>
    Info = 32,
    /// <summary>Detailed information.</summary>
    Verbose = 40,
    /// <summary>Only for debugging the codecs.</summary>
    Debug = 48,
    /// <summary>Extremely verbose codec debugging.</summary>
    Trace = 56,
}
