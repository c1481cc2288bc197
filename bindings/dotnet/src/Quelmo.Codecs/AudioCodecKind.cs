namespace Quelmo.Codecs;

/// <summary>The audio codec of an <see cref="AudioEncoder"/> or <see cref="AudioDecoder"/>.</summary>
public enum AudioCodecKind
{
    /// <summary>AAC: exactly 1024 samples per channel and block, 1, 2, 4, 5, 6 or 8 channels.</summary>
    Aac = 0,
    /// <summary>
    /// Opus: a libopus frame duration (2.5 to 120 ms), at most 960 samples to
    /// encode and 5760 (120 ms at 48000 Hz) to decode; 1 or 2 channels.
    /// </summary>
    Opus = 1,
}
