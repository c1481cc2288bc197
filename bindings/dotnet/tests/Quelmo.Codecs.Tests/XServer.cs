using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using Xunit;

namespace Quelmo.Codecs.Tests;

/// <summary>
/// A private Xvfb for the tests that need a desktop, made the X display of
/// this process: the library connects to the display DISPLAY names.
/// </summary>
public sealed partial class XServer : IDisposable
{
    public const int Width = 640;
    public const int Height = 480;

    private readonly Process _server;

    public XServer()
    {
        var start = new ProcessStartInfo("Xvfb")
        {
            // The server prints its display number on the descriptor -displayfd names.
            ArgumentList = { "-displayfd", "1", "-screen", "0", $"{Width}x{Height}x24", "-nolisten", "tcp", "-noreset" },
            RedirectStandardOutput = true,
            RedirectStandardError = true,
            UseShellExecute = false,
        };
        _server = Process.Start(start) ?? throw new InvalidOperationException("Xvfb did not start");
        _server.ErrorDataReceived += (_, _) => { };
        _server.BeginErrorReadLine();
        string? number = _server.StandardOutput.ReadLine();
        if (string.IsNullOrEmpty(number))
        {
            throw new InvalidOperationException("Xvfb gave no display number (is the xvfb package installed?)");
        }
        Display = ":" + number.Trim();
        // Environment.SetEnvironmentVariable does not reach the native side on Linux.
        if (setenv("DISPLAY", Display, 1) != 0)
        {
            throw new InvalidOperationException("setenv(DISPLAY) failed");
        }
    }

    public string Display { get; }

    /// <summary>Paints the whole root window one colour and returns once the server has done it.</summary>
    public void FillRoot(string colour) => Run("xsetroot", "-solid", colour);

    /// <summary>Runs an X client on this display and asserts that it succeeded.</summary>
    public void Run(string program, params string[] arguments)
    {
        var start = new ProcessStartInfo(program) { UseShellExecute = false };
        foreach (string argument in arguments)
        {
            start.ArgumentList.Add(argument);
        }
        start.Environment["DISPLAY"] = Display;
        using Process p = Process.Start(start)!;
        p.WaitForExit();
        Assert.Equal(0, p.ExitCode);
    }

    public void Dispose()
    {
        _server.Kill();
        _server.WaitForExit();
        _server.Dispose();
    }

    [LibraryImport("libc", StringMarshalling = StringMarshalling.Utf8)]
    private static partial int setenv(string name, string value, int overwrite);
}

[CollectionDefinition(Name)]
public sealed class XServerCollection : ICollectionFixture<XServer>
{
    public const string Name = "X server";
}
