using System;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Quelmo.Codecs.Interop;

namespace Quelmo.Codecs;

/// <summary>Process-wide state of the library: the last error code, the diagnostics hook and the load check.</summary>
public static unsafe partial class QuelmoLibrary
{
    /// <summary>
    /// The last error code: 0 until a window decoder's opening or window
    /// change, or a desktop capturer's opening or capture, records a failure;
    /// a later success never clears it (the most recent failure in any thread
    /// wins).
    /// </summary>
    /// <exception cref="DllNotFoundException">The native library cannot be loaded (the message is <see cref="Probe"/>'s line).</exception>
    public static int LastErrorCode => QuelmoNative.GetLastErrorCode();

    /// <summary><see cref="LastErrorCode"/> by name.</summary>
    /// <exception cref="DllNotFoundException">The native library cannot be loaded.</exception>
    public static WindowDecoderError LastError => (WindowDecoderError)QuelmoNative.GetLastErrorCode();

    private static Action<QuelmoLogLevel, string>? s_handler;

    /// <summary>
    /// Routes the library's diagnostics to <paramref name="handler"/>: what
    /// FFmpeg logs (its codecs, x264 through FFmpeg, the window decoder), and
    /// the lines the resampler and the hardware-frame encoder otherwise write
    /// to standard error. Process-wide; the last call wins. The handler runs
    /// on whatever thread logs (FFmpeg's decoder threads included), must not
    /// block, and is never given an exception back: one it throws is dropped.
    /// </summary>
    /// <param name="level">The least severe level passed on; <see cref="QuelmoLogLevel.Quiet"/> passes nothing.</param>
    /// <param name="handler">Receives the level and the line (without its line end); null puts everything back where it went before (FFmpeg's default logger on standard error).</param>
    /// <exception cref="DllNotFoundException">The native library cannot be loaded.</exception>
    public static void SetLogHandler(QuelmoLogLevel level, Action<QuelmoLogLevel, string>? handler)
    {
        s_handler = handler;
        delegate* unmanaged[Cdecl]<int, byte*, nint, void> callback = &OnMessage;
        QuelmoNative.QcSetLogHandler(handler == null ? 0 : (nint)callback, (int)level, 0);
    }

    [UnmanagedCallersOnly(CallConvs = new[] { typeof(CallConvCdecl) })]
    private static void OnMessage(int level, byte* message, nint user)
    {
        try
        {
            Action<QuelmoLogLevel, string>? handler = s_handler;
            if (handler == null || message == null)
            {
                return;
            }
            string text = Marshal.PtrToStringUTF8((nint)message) ?? "";
            handler((QuelmoLogLevel)level, text.TrimEnd('\n', '\r'));
        }
        catch (Exception)
        {
            // Nothing may unwind into native code.
        }
    }

    /// <summary>
    /// Loads the native library the way the binding's calls do and says in
    /// one line what happened: the file tried, the runtime identifier, and
    /// the missing piece (a dependency the loader could not find, or the
    /// library itself) instead of the loader's list of every path it probed.
    /// The first call of any export runs the same check when loading fails.
    /// </summary>
    /// <returns>The outcome; <see cref="LibraryProbe.Loaded"/> is true when every call can bind.</returns>
    public static LibraryProbe Probe()
    {
        string rid = RuntimeInformation.RuntimeIdentifier;
        string file = NativeFileName();
        if (NativeLibrary.TryLoad(QuelmoNative.LibraryName, typeof(QuelmoLibrary).Assembly, null, out nint handle))
        {
            return new LibraryProbe(true, LoadedPath(handle) ?? file, rid, null);
        }
        // The places the host looks for a package's native file: the
        // application's folder, and runtimes/RID/native under it.
        string baseDir = AppContext.BaseDirectory;
        string[] candidates =
        {
            Path.Combine(baseDir, file),
            Path.Combine(baseDir, "runtimes", rid, "native", file),
            Path.Combine(baseDir, "runtimes", PortableRid(), "native", file),
        };
        foreach (string path in candidates)
        {
            if (!File.Exists(path))
            {
                continue;
            }
            try
            {
                NativeLibrary.Free(NativeLibrary.Load(path));
                return new LibraryProbe(true, path, rid, null);
            }
            catch (DllNotFoundException e)
            {
                return new LibraryProbe(false, path, rid, MissingPiece(e.Message, path));
            }
            catch (BadImageFormatException)
            {
                return new LibraryProbe(false, path, rid, $"{file} is not a library for {rid}");
            }
        }
        return new LibraryProbe(false, candidates[1], rid,
                                $"{file} itself: the package carries no native library for {rid}");
    }

    internal static string NativeFileName() =>
        OperatingSystem.IsWindows() ? "QuelmoCodecs.dll"
        : OperatingSystem.IsMacOS() ? "libQuelmoCodecs.dylib"
        : "libQuelmoCodecs.so";

    private static string PortableRid()
    {
        string os = OperatingSystem.IsWindows() ? "win" : OperatingSystem.IsMacOS() ? "osx" : "linux";
        return $"{os}-{RuntimeInformation.ProcessArchitecture.ToString().ToLowerInvariant()}";
    }

    // .NET's message starts with a line of its own ("Unable to load shared
    // library '...' or one of its dependencies. ... LD_DEBUG ..."); the
    // loader's reason comes on the lines after it: a file it could not open,
    // a symbol version a library lacks (an older glibc than the native's
    // floor), an undefined symbol, a file that is no library.
    internal static string MissingPiece(string loaderMessage, string path)
    {
        string file = Path.GetFileName(path);
        string? reason = null;
        foreach (string raw in loaderMessage.Split('\n'))
        {
            string line = raw.Trim();
            if (line.Length == 0 || line.StartsWith(NetPreamble, StringComparison.Ordinal))
            {
                continue;
            }
            Match missing = MissingFile().Match(line);
            if (missing.Success && !path.EndsWith(missing.Groups["name"].Value, StringComparison.Ordinal))
            {
                return $"{missing.Groups["name"].Value}, which {file} needs, is not installed";
            }
            Match version = MissingVersion().Match(line);
            if (version.Success)
            {
                string lacking = Path.GetFileName(version.Groups["library"].Value);
                string wanted = version.Groups["version"].Value;
                string by = Path.GetFileName(version.Groups["by"].Value);
                string older = wanted.StartsWith("GLIBC_", StringComparison.Ordinal)
                    ? $": this machine's glibc is older than {wanted["GLIBC_".Length..]}"
                    : "";
                return $"{lacking} has no version {wanted}, which {by} needs{older}";
            }
            reason ??= line;
        }
        // No line of the loader's (Windows says it all in one line).
        reason ??= loaderMessage.Trim();
        return reason.Length > MaxReason ? reason[..MaxReason] : reason;
    }

    private const string NetPreamble = "Unable to load shared library ";
    private const int MaxReason = 300;

    [GeneratedRegex(@"(?:^|\s)(?<name>[^\s:]+): cannot open shared object file")]
    private static partial Regex MissingFile();

    [GeneratedRegex(@"^(?<library>[^\s:]+): version [`'](?<version>[^'`]+)' not found \(required by (?<by>[^)]+)\)")]
    private static partial Regex MissingVersion();

    private static string? LoadedPath(nint handle)
    {
        if (!NativeLibrary.TryGetExport(handle, nameof(QuelmoNative.GetLastErrorCode), out nint symbol) ||
            !OperatingSystem.IsLinux())
        {
            return null;
        }
        foreach (string line in File.ReadLines("/proc/self/maps"))
        {
            string[] f = line.Split(' ', StringSplitOptions.RemoveEmptyEntries);
            if (f.Length >= 6 && f[5].EndsWith("/" + NativeFileName(), StringComparison.Ordinal))
            {
                string[] range = f[0].Split('-');
                ulong lo = Convert.ToUInt64(range[0], 16), hi = Convert.ToUInt64(range[1], 16);
                if ((ulong)symbol >= lo && (ulong)symbol < hi)
                {
                    return f[5];
                }
            }
        }
        return null;
    }

    // Every export binds through here: a load that fails throws the probe's
    // one line instead of the loader's list of every path it tried.
    internal static nint Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
    {
        if (libraryName != QuelmoNative.LibraryName)
        {
            return 0;
        }
        if (NativeLibrary.TryLoad(libraryName, assembly, searchPath, out nint handle))
        {
            return handle;
        }
        throw new DllNotFoundException(Probe().ToString());
    }

#pragma warning disable CA2255 // The resolver must be in place before the first call of any export.
    [ModuleInitializer]
#pragma warning restore CA2255
    internal static void InstallResolver() =>
        NativeLibrary.SetDllImportResolver(typeof(QuelmoLibrary).Assembly, Resolve);
}

/// <summary>What <see cref="QuelmoLibrary.Probe"/> found.</summary>
/// <param name="Loaded">True when the native library loads with everything it needs.</param>
/// <param name="LibraryPath">The native file loaded or tried.</param>
/// <param name="RuntimeIdentifier">The runtime identifier of this process (for example linux-x64).</param>
/// <param name="Missing">What is missing when loading failed; null when it loaded.</param>
public sealed record LibraryProbe(bool Loaded, string LibraryPath, string RuntimeIdentifier, string? Missing)
{
    /// <summary>The probe in one line.</summary>
    /// <returns>"Quelmo.Codecs: loaded PATH (RID)" or "Quelmo.Codecs: cannot load PATH (RID): MISSING".</returns>
    public override string ToString() => Loaded
        ? $"Quelmo.Codecs: loaded {LibraryPath} ({RuntimeIdentifier})"
        : $"Quelmo.Codecs: cannot load {LibraryPath} ({RuntimeIdentifier}): {Missing}";
}
