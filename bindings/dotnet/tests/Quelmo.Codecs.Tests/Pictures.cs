using System.Collections.Generic;

namespace Quelmo.Codecs.Tests;

internal static class Pictures
{
    /// <summary>A moving gradient in B, G, R(, A) bytes.</summary>
    public static byte[] Gradient(int width, int height, int bytesPerPixel, int frame)
    {
        var picture = new byte[width * height * bytesPerPixel];
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                int i = (y * width + x) * bytesPerPixel;
                picture[i] = (byte)(x * 4 + frame * 3);
                picture[i + 1] = (byte)(y * 4);
                picture[i + 2] = (byte)((x + y) * 2);
                if (bytesPerPixel == 4)
                {
                    picture[i + 3] = 255;
                }
            }
        }
        return picture;
    }

    /// <summary>The NAL unit header bytes of an Annex-B stream, one per unit.</summary>
    public static List<byte> NalHeaders(byte[] stream, int length)
    {
        var headers = new List<byte>();
        for (int i = 0; i + 3 < length; i++)
        {
            if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            {
                headers.Add(stream[i + 3]);
                i += 3;
            }
        }
        return headers;
    }
}
