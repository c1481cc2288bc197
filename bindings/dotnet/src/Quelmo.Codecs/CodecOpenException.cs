using System;

namespace Quelmo.Codecs;

/// <summary>
/// An open or initialize export returned no object: the codec, device or
/// output does not exist here, or refused the settings.
/// </summary>
public sealed class CodecOpenException : Exception
{
    /// <summary>Creates the exception for the export that failed.</summary>
    public CodecOpenException(string export, string arguments, int lastErrorCode = 0)
        : base($"{export}({arguments}) returned no object" +
               (lastErrorCode != 0 ? $" (last error code {lastErrorCode})" : ""))
    {
        Export = export;
        LastErrorCode = lastErrorCode;
    }

    /// <summary>The export that returned null.</summary>
    public string Export { get; }

    /// <summary>The library's last error code after the failure, where the export records one; else 0.</summary>
    public int LastErrorCode { get; }
}
