using System.Diagnostics;
using System.IO;

namespace Quelmo.Codecs.Tests;

/// <summary>The ffmpeg command line, as an independent maker of test images.</summary>
internal static class Ffmpeg
{
    /// <summary>One JPEG image of a solid colour.</summary>
    public static byte[] SolidJpeg(string colour, int width, int height, string pixelFormat)
    {
        var start = new ProcessStartInfo("ffmpeg")
        {
            ArgumentList =
            {
                "-v", "error", "-f", "lavfi", "-i", $"color=c={colour}:s={width}x{height}", "-frames:v", "1",
                "-pix_fmt", pixelFormat, "-f", "mjpeg", "pipe:1",
            },
            RedirectStandardOutput = true,
            UseShellExecute = false,
        };
        using Process p = Process.Start(start)!;
        using var jpeg = new MemoryStream();
        p.StandardOutput.BaseStream.CopyTo(jpeg);
        p.WaitForExit();
        if (p.ExitCode != 0 || jpeg.Length == 0)
        {
            throw new IOException($"ffmpeg made no {pixelFormat} JPEG");
        }
        return jpeg.ToArray();
    }
}
