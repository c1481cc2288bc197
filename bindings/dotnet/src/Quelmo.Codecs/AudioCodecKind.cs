namespace Quelmo.Codecs;

/// <summary>The audio codec of an <see cref="AudioEncoder"/> or <see cref="AudioDecoder"/>.</summary>
public enum AudioCodecKind
{
    /// <summary>AAC: exactly 1024 samples per channel and block, 1 to 8 channels.</summary>
    Aac = 0,
    /// <summary>Opus: a libopus frame duration of at most 960 samples, 1 or 2 channels.</summary>
    Opus = 1,
}
