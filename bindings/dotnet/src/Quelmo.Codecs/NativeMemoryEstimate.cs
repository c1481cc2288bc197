namespace Quelmo.Codecs;

// What one native object holds, for the garbage collector's memory pressure:
// a fixed part and bytes per pixel of the opening size, from resident-memory
// deltas of ten objects each on Linux x64 (the release build, FFmpeg's
// default thread count on 15 cores), after a few frames went through:
//   plain decoder   320x240 2.8, 640x480 4.7, 1280x720 10.0, 1920x1080 19.8, 3840x2160 72.0 MiB
//                   (its own picture buffer included, which reports itself)
//   window decoder  640x480 14.0, 1280x720 37.3, 1920x1080 78.0, 3840x2160 295.8 MiB
//   x264 encoder    640x480 13.6, 1920x1080 72.2, 3840x2160 163.5 MiB
//   x265 encoder    640x480 29.6, 1920x1080 78.9, 3840x2160 256.6 MiB
//   MJPEG decoder   6.7 MiB opened; scaler converter 0.6 to 2.0 MiB;
//   AAC encoder 1.6, decoder 1.0; Opus 0.5, 0.6; resampler 0.3; Speex 0.3, 0.2 MiB
// Hardware encoders keep their frames on the device: their figures are the
// software encoder's without its lookahead, a guess.
internal static class NativeMemoryEstimate
{
    private const long MiB = 1 << 20;

    public static long Pixels(int width, int height) => width > 0 && height > 0 ? (long)width * height : 0;

    // The decoder's frames and the scaler's, without the picture buffer.
    public static long PlainDecoder(long pixels) => 2 * MiB + 5 * pixels;

    public static long WindowDecoder(long pixels) => 4 * MiB + 36 * pixels;

    // 4:4:4 frames are twice the 4:2:0 ones.
    public static long VideoEncoder(VideoCodec codec, bool hardware, bool fullChroma, int width, int height) =>
        hardware ? 4 * MiB + 8 * Pixels(width, height)
        : (codec == VideoCodec.Hevc ? 20 * MiB : 8 * MiB) +
          (codec == VideoCodec.Hevc ? 30 : 24) * Pixels(width, height) * (fullChroma ? 2 : 1);

    public static long HwEncoder(int width, int height) => 4 * MiB + 8 * Pixels(width, height);

    // The decoded 4:2:2 picture and its conversions come on top of the opened decoder.
    public static long MJpegDecoder(int width, int height) => 7 * MiB + 6 * Pixels(width, height);

    public static long Converter(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight) =>
        MiB / 2 + Pixels(sourceWidth, sourceHeight) / 4 + Pixels(destinationWidth, destinationHeight) / 4;

    public static long AudioCodec(AudioCodecKind codec, bool encoder) =>
        codec == AudioCodecKind.Aac ? (encoder ? 3 * MiB / 2 : MiB) : MiB / 2;

    public static long Resampler => MiB / 3;

    public static long Speex => MiB / 4;

    // The shared-memory image of the output the capturer maps.
    public static long ScreenCapture(int width, int height) => MiB / 4 + 4 * Pixels(width, height);
}
