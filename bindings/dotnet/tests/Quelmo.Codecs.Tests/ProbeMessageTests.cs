using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using Xunit;

namespace Quelmo.Codecs.Tests;

/// <summary>The load check's one line, from the loader's reason on the lines after .NET's own.</summary>
public class ProbeMessageTests
{
    private const string Preamble =
        "Unable to load shared library '{0}' or one of its dependencies. In order to help diagnose loading problems, " +
        "consider using a tool like strace. If you're using glibc, consider setting the LD_DEBUG environment variable: \n";

    // .NET 10's texts as they came: the version line on Debian 11 (glibc 2.31),
    // the others from this machine.
    [Theory]
    [InlineData("/probe/libQuelmoCodecs.so",
                "/lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.33' not found (required by /probe/libQuelmoCodecs.so)\n",
                "libc.so.6 has no version GLIBC_2.33, which libQuelmoCodecs.so needs: this machine's glibc is older than 2.33")]
    [InlineData("/app/libQuelmoCodecs.so",
                "/lib/libstdc++.so.6: version 'GLIBCXX_3.4.32' not found (required by /app/libQuelmoCodecs.so)\n",
                "libstdc++.so.6 has no version GLIBCXX_3.4.32, which libQuelmoCodecs.so needs")]
    [InlineData("/app/libQuelmoCodecs.so",
                "libquelmo_missing_piece.so: cannot open shared object file: No such file or directory\n",
                "libquelmo_missing_piece.so, which libQuelmoCodecs.so needs, is not installed")]
    [InlineData("/app/libQuelmoCodecs.so",
                "/app/libQuelmoCodecs.so: undefined symbol: nowhere\n",
                "/app/libQuelmoCodecs.so: undefined symbol: nowhere")]
    [InlineData("/app/libQuelmoCodecs.so",
                "/app/libQuelmoCodecs.so: file too short\n",
                "/app/libQuelmoCodecs.so: file too short")]
    public void TheLoadersReasonMakesTheLine(string path, string loaderLines, string missing)
    {
        string message = string.Format(Preamble, path) + loaderLines;
        Assert.Equal(missing, QuelmoLibrary.MissingPiece(message, path));
    }

    [Fact]
    public void AOneLineMessageIsKeptWhole()
    {
        const string windows = @"Unable to load DLL 'C:\app\QuelmoCodecs.dll' or one of its dependencies: The specified module could not be found. (0x8007007E)";
        Assert.Equal(windows, QuelmoLibrary.MissingPiece(windows, @"C:\app\QuelmoCodecs.dll"));
    }

    // A library needing a symbol version its dependency lacks, as a glibc older
    // than the native's floor makes it: this runtime's own text for it.
    [Fact]
    public void AMissingSymbolVersionIsNamedFromThisRuntimesText()
    {
        string dir = Directory.CreateTempSubdirectory("quelmo-probe-").FullName;
        try
        {
            File.WriteAllText(Path.Combine(dir, "fake.c"), "int quelmo_fake(void) { return 1; }\n");
            File.WriteAllText(Path.Combine(dir, "new.map"), "GLIBC_2.99 { global: quelmo_fake; local: *; };\n");
            File.WriteAllText(Path.Combine(dir, "old.map"), "GLIBC_2.2 { global: quelmo_fake; local: *; };\n");
            File.WriteAllText(Path.Combine(dir, "needs.c"), "int quelmo_fake(void); int quelmo_needs(void) { return quelmo_fake(); }\n");
            Cc(dir, "-shared", "-fPIC", "-Wl,--version-script=new.map", "-o", "libquelmofake.so", "fake.c");
            Cc(dir, "-shared", "-fPIC", "-o", "libquelmoneeds.so", "needs.c", "-L.", "-lquelmofake", "-Wl,-rpath," + dir);
            // The same library with an older version node only.
            Cc(dir, "-shared", "-fPIC", "-Wl,--version-script=old.map", "-o", "libquelmofake.so", "fake.c");
            string path = Path.Combine(dir, "libquelmoneeds.so");

            var e = Assert.Throws<DllNotFoundException>(() => NativeLibrary.Load(path));
            Assert.Equal("libquelmofake.so has no version GLIBC_2.99, which libquelmoneeds.so needs: this machine's glibc is older than 2.99",
                         QuelmoLibrary.MissingPiece(e.Message, path));
        }
        finally
        {
            Directory.Delete(dir, recursive: true);
        }
    }

    private static void Cc(string dir, params string[] arguments)
    {
        var start = new ProcessStartInfo("cc") { WorkingDirectory = dir, UseShellExecute = false };
        foreach (string argument in arguments)
        {
            start.ArgumentList.Add(argument);
        }
        using Process p = Process.Start(start)!;
        p.WaitForExit();
        Assert.Equal(0, p.ExitCode);
    }
}
