using System;
using System.Runtime.InteropServices;

namespace Quelmo.Codecs.Tests;

/// <summary>A mapped top-level window on an X display, through Xlib, for the window decoder.</summary>
internal sealed partial class XWindow : IDisposable
{
    private readonly nint _display;

    public XWindow(string display, int x, int y, int width, int height)
    {
        _display = XOpenDisplay(display);
        if (_display == 0)
        {
            throw new InvalidOperationException($"cannot open the X display {display}");
        }
        Id = XCreateSimpleWindow(_display, XDefaultRootWindow(_display), x, y, (uint)width, (uint)height, 0, 0, 0);
        XMapWindow(_display, Id);
        XSync(_display, 0);
    }

    /// <summary>The window id, as the library takes a window handle.</summary>
    public ulong Id { get; }

    public nint Handle => (nint)Id;

    public void Dispose()
    {
        XDestroyWindow(_display, Id);
        XCloseDisplay(_display);
    }

    private const string Xlib = "libX11.so.6";

    [LibraryImport(Xlib, StringMarshalling = StringMarshalling.Utf8)]
    private static partial nint XOpenDisplay(string name);

    [LibraryImport(Xlib)]
    private static partial ulong XDefaultRootWindow(nint display);

    [LibraryImport(Xlib)]
    private static partial ulong XCreateSimpleWindow(nint display, ulong parent, int x, int y, uint width, uint height,
                                                     uint borderWidth, ulong border, ulong background);

    [LibraryImport(Xlib)]
    private static partial int XMapWindow(nint display, ulong window);

    [LibraryImport(Xlib)]
    private static partial int XSync(nint display, int discard);

    [LibraryImport(Xlib)]
    private static partial int XDestroyWindow(nint display, ulong window);

    [LibraryImport(Xlib)]
    private static partial int XCloseDisplay(nint display);
}
