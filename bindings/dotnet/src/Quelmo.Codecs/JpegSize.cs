using System;

namespace Quelmo.Codecs;

// The picture size a JPEG image declares, read from its frame headers, so
// that the caller's outputs are checked before the native decoder writes a
// picture of that size into them. Every frame header up to the end of the
// image counts: the largest width and height any of them declares bound
// what the decoder can produce.
internal static class JpegSize
{
    public static bool TryRead(ReadOnlySpan<byte> image, out int width, out int height)
    {
        width = 0;
        height = 0;
        if (image.Length < 4 || image[0] != 0xFF || image[1] != 0xD8)
        {
            return false;
        }
        int i = 2;
        while (i < image.Length)
        {
            if (image[i] != 0xFF)
            {
                // Entropy-coded data or stray bytes between segments.
                i++;
                continue;
            }
            while (i < image.Length && image[i] == 0xFF)
            {
                i++;
            }
            if (i >= image.Length)
            {
                break;
            }
            byte marker = image[i++];
            if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            {
                // A stuffed byte, TEM, SOI or a restart marker: no segment follows.
                continue;
            }
            if (marker == 0xD9)
            {
                break;
            }
            if (i + 2 > image.Length)
            {
                break;
            }
            int length = (image[i] << 8) | image[i + 1];
            if (length < 2)
            {
                return false;
            }
            if (IsFrameHeader(marker))
            {
                if (i + 7 > image.Length)
                {
                    return false;
                }
                int h = (image[i + 3] << 8) | image[i + 4];
                int w = (image[i + 5] << 8) | image[i + 6];
                if (w == 0 || h == 0)
                {
                    // The height would come later in a DNL segment: not read here.
                    return false;
                }
                width = Math.Max(width, w);
                height = Math.Max(height, h);
            }
            i += length;
        }
        return width > 0;
    }

    // SOF0 to SOF15 but DHT, JPG and DAC, and JPEG-LS's SOF55.
    private static bool IsFrameHeader(byte marker) =>
        (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xF7;
}
