using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text.RegularExpressions;

namespace Quelmo.Codecs.Tests;

/// <summary>One export as the public header declares it.</summary>
internal sealed record CDeclaration(string Name, string ReturnType, IReadOnlyList<string> ParameterTypes);

/// <summary>Reads the declarations of include/quelmo_codecs.h: every line that starts with "QC_API ".</summary>
internal static partial class PublicHeader
{
    public static string Path => BuildSetting("QuelmoPublicHeader");

    /// <summary>The native library the tests were built against.</summary>
    public static string NativeLibraryPath => BuildSetting("QuelmoNativeLibrary");

    private static string BuildSetting(string key) => typeof(PublicHeader).Assembly
        .GetCustomAttributes<AssemblyMetadataAttribute>().Single(a => a.Key == key).Value!;

    public static IReadOnlyList<CDeclaration> Declarations() => Parse(File.ReadAllLines(Path));

    public static IReadOnlyList<CDeclaration> Parse(IEnumerable<string> lines)
    {
        var result = new List<CDeclaration>();
        string? pending = null;
        foreach (string line in lines)
        {
            if (pending == null && !line.StartsWith("QC_API ", StringComparison.Ordinal))
            {
                continue;
            }
            // A declaration may wrap; it ends at its semicolon.
            pending = pending == null ? line : pending + " " + line.Trim();
            if (!pending.Contains(';'))
            {
                continue;
            }
            Match m = Declaration().Match(pending);
            if (!m.Success)
            {
                throw new FormatException($"cannot read the declaration: {pending}");
            }
            string parameters = m.Groups["params"].Value.Trim();
            var types = parameters is "" or "void"
                ? new List<string>()
                : parameters.Split(',').Select(p => Normalize(Parameter().Match(p.Trim()).Groups["type"].Value)).ToList();
            result.Add(new CDeclaration(m.Groups["name"].Value, Normalize(m.Groups["ret"].Value), types));
            pending = null;
        }
        return result;
    }

    // "const uint8_t *" and "uint8_t*" are the same type at this boundary.
    private static string Normalize(string type) =>
        Regex.Replace(Regex.Replace(type, @"\bconst\b", ""), @"\s+", "");

    [GeneratedRegex(@"^QC_API\s+(?<ret>.+?)\s*\b(?<name>[A-Za-z_]\w*)\s*\((?<params>[^)]*)\)\s*;")]
    private static partial Regex Declaration();

    [GeneratedRegex(@"^(?<type>.*?)\s*\b[A-Za-z_]\w*$")]
    private static partial Regex Parameter();
}
