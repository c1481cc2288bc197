using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using Quelmo.Codecs.Interop;
using Xunit;

namespace Quelmo.Codecs.Tests;

// The binding declares exactly the header's exports, with the header's
// types, and each one resolves by name in the built library.
public class ExportTableTests
{
    private static readonly MethodInfo[] Imports = typeof(QuelmoNative)
        .GetMethods(BindingFlags.Public | BindingFlags.Static)
        .Where(m => m.GetCustomAttribute<LibraryImportAttribute>() != null)
        .ToArray();

    private static string EntryPoint(MethodInfo m) => m.GetCustomAttribute<LibraryImportAttribute>()!.EntryPoint ?? m.Name;

    [Fact]
    public void BindingDeclaresExactlyTheHeadersExports()
    {
        var header = PublicHeader.Declarations().Select(d => d.Name).ToList();
        Assert.NotEmpty(header);
        Assert.Equal(header.Count, header.Distinct().Count());
        var binding = Imports.Select(EntryPoint).ToList();
        Assert.Equal(binding.Count, binding.Distinct().Count());
        Assert.Equal(header.Order(StringComparer.Ordinal), binding.Order(StringComparer.Ordinal));
        Assert.All(Imports, m => Assert.Equal(QuelmoNative.LibraryName,
                                              m.GetCustomAttribute<LibraryImportAttribute>()!.LibraryName));
    }

    [Fact]
    public void EveryDeclarationResolvesByNameInTheBuiltLibrary()
    {
        nint library = NativeLibrary.Load(QuelmoNative.LibraryName, typeof(QuelmoNative).Assembly, null);
        Assert.All(Imports, m => Assert.True(NativeLibrary.TryGetExport(library, EntryPoint(m), out nint address)
                                             && address != 0, EntryPoint(m)));
    }

    // C types at the boundary and the one C# type each binds to.
    private static Type Expected(string cType) => cType switch
    {
        "void" => typeof(void),
        "int32_t" => typeof(int),
        "QcBool" => typeof(bool),
        "uint8_t*" => typeof(byte*),
        "int16_t*" => typeof(short*),
        "int32_t*" => typeof(int*),
        "QcWindowHandle" => typeof(nint),
        // The log hook's function pointer and its user pointer.
        "QcLogCallback" or "void*" => typeof(nint),
        _ when cType.StartsWith("Qc", StringComparison.Ordinal) && cType.EndsWith('*') => typeof(nint),
        _ => throw new InvalidOperationException($"no C# binding decided for the C type {cType}"),
    };

    // Bools cross as one byte, never as the four-byte Win32 BOOL default.
    private static void AssertOneByteBool(Type type, ICustomAttributeProvider where, string what)
    {
        if (type != typeof(bool))
        {
            return;
        }
        var marshalAs = where.GetCustomAttributes(typeof(MarshalAsAttribute), false).Cast<MarshalAsAttribute>().SingleOrDefault();
        Assert.True(marshalAs?.Value == UnmanagedType.U1, $"{what} must be marshalled as UnmanagedType.U1");
    }

    [Fact]
    public void EveryDeclarationHasTheHeadersTypesInOrder()
    {
        var byName = Imports.ToDictionary(EntryPoint);
        var mismatches = new List<string>();
        foreach (CDeclaration d in PublicHeader.Declarations())
        {
            MethodInfo m = byName[d.Name];
            var expected = d.ParameterTypes.Select(Expected).Prepend(Expected(d.ReturnType)).ToArray();
            var actual = m.GetParameters().Select(p => p.ParameterType).Prepend(m.ReturnType).ToArray();
            if (!expected.SequenceEqual(actual))
            {
                mismatches.Add($"{d.Name}: header ({string.Join(", ", expected.Select(t => t.Name))}), " +
                               $"binding ({string.Join(", ", actual.Select(t => t.Name))})");
            }
            AssertOneByteBool(m.ReturnType, m.ReturnParameter, $"{d.Name}'s result");
            foreach (ParameterInfo p in m.GetParameters())
            {
                AssertOneByteBool(p.ParameterType, p, $"{d.Name}({p.Name})");
            }
        }
        Assert.Empty(mismatches);
    }

    [Fact]
    public void BufferBoundsAreTheHeaders()
    {
        string header = File.ReadAllText(PublicHeader.Path);
        var defines = System.Text.RegularExpressions.Regex.Matches(header, @"^#define (QC_\w+) (\d+)\s*$",
                                                                   System.Text.RegularExpressions.RegexOptions.Multiline)
            .ToDictionary(m => m.Groups[1].Value, m => int.Parse(m.Groups[2].Value));
        Assert.Equal(QuelmoNative.AacMaxPacketBytesPerChannel, defines["QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL"]);
        Assert.Equal(QuelmoNative.OpusMaxPacketBytes, defines["QC_OPUS_MAX_PACKET_BYTES"]);
        Assert.Equal(QuelmoNative.MaxMJpegPicturePixels, defines["QC_MJPEG_MAX_PICTURE_PIXELS"]);
        // Bounds the header states in words.
        Assert.Contains($"width * height * 4 + {QuelmoNative.VideoPacketSlackBytes} bytes", header);
        Assert.Contains($"Pictures of more than {QuelmoNative.MaxDecodedPicturePixels} pixels", header);
    }

    [Fact]
    public void HeaderReaderJoinsWrappedDeclarations()
    {
        var parsed = PublicHeader.Parse(new[]
        {
            "/* QC_API in a comment is not a declaration */",
            "QC_API int32_t GetLastErrorCode(void);",
            "QC_API QcBool AudioCodec_Encode(QcAudioCodec* codec, const uint8_t* pcm, int32_t byte_count,",
            "                                uint8_t* output, int32_t* output_length);",
        });
        Assert.Equal(2, parsed.Count);
        Assert.Equal("GetLastErrorCode", parsed[0].Name);
        Assert.Empty(parsed[0].ParameterTypes);
        Assert.Equal("AudioCodec_Encode", parsed[1].Name);
        Assert.Equal("QcBool", parsed[1].ReturnType);
        Assert.Equal(new[] { "QcAudioCodec*", "uint8_t*", "int32_t", "uint8_t*", "int32_t*" }, parsed[1].ParameterTypes);
    }

    [Fact]
    public void TheLoadedLibraryIsTheOneTheReadmesBuildMade()
    {
        _ = QuelmoNative.GetLastErrorCode();
        string loaded = File.ReadLines("/proc/self/maps")
            .Select(l => l.Split(' ', StringSplitOptions.RemoveEmptyEntries))
            .Where(f => f.Length >= 6 && f[5].EndsWith("/libQuelmoCodecs.so", StringComparison.Ordinal))
            .Select(f => f[5]).Distinct().Single();
        Assert.Equal(File.ReadAllBytes(PublicHeader.NativeLibraryPath), File.ReadAllBytes(loaded));
    }
}
