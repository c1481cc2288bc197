namespace Quelmo.Codecs;

/// <summary>What one encode or decode call gave back.</summary>
public enum CodecStatus
{
    /// <summary>The call failed; nothing was written.</summary>
    Failed,
    /// <summary>The call succeeded but the codec had no packet or picture ready yet.</summary>
    NoOutput,
    /// <summary>One packet or picture was written to the start of the destination.</summary>
    Output,
}

/// <summary>
/// The result of a call under the library's output contract: at most one
/// packet or picture per call, copied to the start of the caller's buffer.
/// </summary>
/// <param name="Status">Failure, no output yet, or output.</param>
/// <param name="Length">Elements written to the destination span (bytes, or samples for PCM); 0 unless <see cref="Status"/> is <see cref="CodecStatus.Output"/>.</param>
public readonly record struct CodecResult(CodecStatus Status, int Length)
{
    /// <summary>The result of a call that failed (compare with it, or ask <see cref="IsFailed"/>).</summary>
    public static CodecResult Failed => new(CodecStatus.Failed, 0);

    /// <summary>The result of a call that succeeded without output (or ask <see cref="IsNoOutput"/>).</summary>
    public static CodecResult NoOutput => new(CodecStatus.NoOutput, 0);

    /// <summary>True when the call failed: <see cref="Status"/> is <see cref="CodecStatus.Failed"/>.</summary>
    public bool IsFailed => Status == CodecStatus.Failed;

    /// <summary>True when the call succeeded without output: <see cref="Status"/> is <see cref="CodecStatus.NoOutput"/>.</summary>
    public bool IsNoOutput => Status == CodecStatus.NoOutput;

    /// <summary>True unless the call failed.</summary>
    public bool Succeeded => Status != CodecStatus.Failed;

    /// <summary>True when a packet or picture was written.</summary>
    public bool HasOutput => Status == CodecStatus.Output;

    // The native call reports success and, through its length pointer, how
    // much it wrote; a length it left at 0 means nothing was ready.
    internal static CodecResult FromNative(bool succeeded, int length) =>
        !succeeded ? Failed : length > 0 ? new(CodecStatus.Output, length) : NoOutput;
}
