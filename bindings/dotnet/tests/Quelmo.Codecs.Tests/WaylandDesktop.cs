using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Xunit;

namespace Quelmo.Codecs.Tests;

/// <summary>
/// A private headless Wayland desktop (sway, PipeWire and the ScreenCast
/// portal, brought up by scripts/wayland-rig.sh and stopped by the pids it
/// wrote), made the session of this process for as long as it lives: the
/// library chooses the portal when WAYLAND_DISPLAY is set. DISPLAY is unset
/// meanwhile, so that nothing falls back to the X server of the other tests.
/// </summary>
public sealed partial class WaylandDesktop : IDisposable
{
    private const int RigUnavailable = 77;

    private static readonly Lazy<string?> UnavailableReason = new(Prepare);

    private readonly string _dir;
    private readonly Dictionary<string, string> _env = new();
    private readonly List<(string Key, string? Value)> _saved = new();
    private bool _stopped;

    public WaylandDesktop(string size = "640x480")
    {
        _dir = Path.Combine(Path.GetTempPath(), "qc-wayland-" + Guid.NewGuid().ToString("N"));
        var (code, errors) = RunRig("start", _dir, size);
        if (code != 0)
        {
            throw new InvalidOperationException($"wayland-rig.sh start failed ({code}): {errors}");
        }
        foreach (string line in File.ReadAllLines(Path.Combine(_dir, "env")))
        {
            int equals = line.IndexOf('=');
            if (equals > 0)
            {
                _env[line[..equals]] = line[(equals + 1)..];
            }
        }
        foreach (var (key, value) in _env)
        {
            Save(key);
            Assert.Equal(0, setenv(key, value, 1));
        }
        Save("DISPLAY");
        unsetenv("DISPLAY");
    }

    /// <summary>Why the rig cannot run on this machine, or null when it can.</summary>
    public static string? Unavailable => UnavailableReason.Value;

    /// <summary>Paints the output's background one colour ("#rrggbb").</summary>
    public void Paint(string colour) => SwayMsg("output", "HEADLESS-1", "bg", colour, "solid_color");

    public void SetResolution(string size) => SwayMsg("output", "HEADLESS-1", "resolution", size);

    /// <summary>Stops every process of the desktop now.</summary>
    public void Stop()
    {
        if (_stopped)
        {
            return;
        }
        _stopped = true;
        RunRig("stop", _dir);
    }

    public void Dispose()
    {
        foreach (var (key, value) in _saved)
        {
            if (value == null)
            {
                unsetenv(key);
            }
            else
            {
                setenv(key, value, 1);
            }
        }
        _saved.Clear();
        Stop();
    }

    private void Save(string key)
    {
        nint value = getenv(key);
        _saved.Add((key, value == 0 ? null : Marshal.PtrToStringUTF8(value)));
    }

    private void SwayMsg(params string[] args)
    {
        var start = new ProcessStartInfo("swaymsg") { UseShellExecute = false, RedirectStandardOutput = true };
        start.ArgumentList.Add("-q");
        foreach (string a in args)
        {
            start.ArgumentList.Add(a);
        }
        foreach (var (key, value) in _env)
        {
            start.Environment[key] = value;
        }
        using Process p = Process.Start(start)!;
        p.StandardOutput.ReadToEnd();
        p.WaitForExit();
        Assert.Equal(0, p.ExitCode);
    }

    private static string Script =>
        Path.Combine(Path.GetDirectoryName(Path.GetDirectoryName(PublicHeader.Path))!, "scripts", "wayland-rig.sh");

    // The rig's own processes write only to its log folder, so its pipes
    // close when the script ends.
    private static (int Code, string Errors) RunRig(params string[] args)
    {
        var start = new ProcessStartInfo(Script)
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
            RedirectStandardError = true,
        };
        foreach (string a in args)
        {
            start.ArgumentList.Add(a);
        }
        using Process p = Process.Start(start)!;
        var output = p.StandardOutput.ReadToEndAsync();
        string errors = p.StandardError.ReadToEnd();
        output.Wait();
        p.WaitForExit();
        return (p.ExitCode, errors.Trim());
    }

    /// <summary>
    /// Tests run from a Wayland desktop start outside its session: the X11
    /// tests must reach their Xvfb, not the desktop's portal (which might
    /// show a dialog).
    /// </summary>
    [ModuleInitializer]
    internal static void LeaveTheDesktopSession()
    {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
    }

    private static string? Prepare()
    {
        var (code, errors) = RunRig("prepare");
        return code switch
        {
            0 => null,
            RigUnavailable => errors,
            _ => $"wayland-rig.sh prepare failed ({code}): {errors}",
        };
    }

    [LibraryImport("libc", StringMarshalling = StringMarshalling.Utf8)]
    private static partial int setenv(string name, string value, int overwrite);

    [LibraryImport("libc", StringMarshalling = StringMarshalling.Utf8)]
    private static partial int unsetenv(string name);

    [LibraryImport("libc", StringMarshalling = StringMarshalling.Utf8)]
    private static partial nint getenv(string name);
}

/// <summary>A fact that needs the Wayland rig: skipped, saying why, where it cannot run.</summary>
public sealed class WaylandFactAttribute : FactAttribute
{
    public WaylandFactAttribute()
    {
        if (WaylandDesktop.Unavailable is string why)
        {
            Skip = why;
        }
    }
}
