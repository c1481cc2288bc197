/*
 * QuelmoCodecs: real-time audio/video coding for managed clients.
 *
 * Every export is a plain C function with an undecorated name. The calling
 * pattern is always the same: open an object, feed it one frame, block or
 * packet per call, read the result into a buffer the caller owns, close.
 *
 * Conventions that hold for every export:
 *  - ints are 32-bit signed; QcBool is one byte (0 false, 1 true) and as an
 *    argument only its low byte is read; pointers are 64-bit.
 *  - A handle is an opaque pointer made by an open/initialize export and
 *    released by the matching close/dispose export. Null means "no object":
 *    every export accepts a null handle and then does nothing, returning
 *    null, false or 0.
 *  - Callers own every buffer. Output buffers carry no capacity argument
 *    unless stated; each family below says how large they must be.
 *  - No export lets a fault or exception reach the caller: failure is
 *    reported by the result (null, false, 0 or no effect).
 *  - A caller uses one handle from one thread at a time, its close included;
 *    different handles may be used on different threads at once.
 *
 * Byte orders: the table-driven converters (YUV420PtoRGBA32, ConvertYUY2to*,
 * RGB24toYUV420P, RGBA32toYUV420P) use R, G, B(, A) in memory. Every path
 * through FFmpeg's scaler (RGBA32toI420Converter*, the video encoder's packed
 * inputs, the video and MJPEG decoders' outputs) and the screen capture use
 * B, G, R(, A). The two are not interchangeable.
 *
 * Frame layouts: rows top-down with no gap between rows. I420 is the Y plane
 * (width*height bytes), then U, then V, each (width/2)*(height/2) bytes.
 */
#ifndef QUELMO_CODECS_H
#define QUELMO_CODECS_H

#include <stdint.h>

#ifdef __cplusplus
#define QC_EXTERN_C extern "C"
#else
#define QC_EXTERN_C extern
#endif

#if defined(_WIN32)
#define QC_API QC_EXTERN_C __declspec(dllexport)
#else
#define QC_API QC_EXTERN_C __attribute__((visibility("default")))
#endif

/* One-byte boolean: 0 is false, 1 is true. */
typedef uint8_t QcBool;

/* Opaque handles, one type per object kind. */
typedef struct QcAudioCodec QcAudioCodec;
typedef struct QcAudioResampler QcAudioResampler;
typedef struct QcSpeexEncoder QcSpeexEncoder;
typedef struct QcSpeexDecoder QcSpeexDecoder;
typedef struct QcVideoEncoder QcVideoEncoder;
typedef struct QcHwEncoder QcHwEncoder;
typedef struct QcVideoDecoder QcVideoDecoder; /* a plain or a window decoder */
typedef struct QcMJpegDecoder QcMJpegDecoder;
typedef struct QcRgba32ToI420Converter QcRgba32ToI420Converter;
typedef struct QcDxgiScreenCap QcDxgiScreenCap;

/* A native window: on Linux an X11 window id of the display named by DISPLAY. */
typedef void* QcWindowHandle;

/* Declarations start with QC_API at the beginning of a line, one per line:
 * the build derives the library's export list from them. */

/* ---- Error reporting ---------------------------------------------------- */

/* The process-wide last error code: 0 until a failure is recorded; only the
 * window decoder's opening and window change record codes (the most recent
 * failure in any thread wins, and a later success never clears it). */
QC_API int32_t GetLastErrorCode(void);

/* ---- Colour conversion -------------------------------------------------- */

/* I420 to RGBA32 in R, G, B, A memory order (A = 255), BT.601 limited range.
 * The source holds width*height*3/2 bytes, the destination receives
 * width*height*4 bytes. Null pointers, non-positive or odd sizes write
 * nothing. */
QC_API void YUV420PtoRGBA32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);

/* ---- Audio codec -------------------------------------------------------- */

/* ---- Audio resampler ---------------------------------------------------- */

/* ---- Speex voice codec -------------------------------------------------- */

/* ---- Video encoder, hardware-frame encoder, adapter listing ------------- */

/* ---- Video decoder and MJPEG decoder ------------------------------------ */

/* Video decoder: H.264 or HEVC packets, one per call, to packed pictures.
 *
 * VideoDecoderOpen2 with window == NULL opens a plain decoder: vendor 3
 * (Intel) uses "h264_qsv"/"hevc_qsv", vendor 2 (NVIDIA) "h264_cuvid"/
 * "hevc_cuvid", vendor 4 (AMD) has no decoder and gives NULL, any other
 * vendor FFmpeg's software decoder. There is no fallback: on NULL, open again
 * with vendor 0. codec 0 is H.264, any other value HEVC. thread_count is the
 * decoder's thread count (0: FFmpeg chooses); the threads split each picture
 * (slice threading), so every picture of a stream without B-frames comes out
 * of the call that fed its packet, whatever the thread count. width and
 * height preset the decoder and must be positive; pictures come out at the
 * stream's own size. The caller flags are stored and have no effect.
 * With a window, a window decoder opens instead (vendor and thread count are
 * ignored) that also draws every picture into that window.
 * VideoDecoderOpen is VideoDecoderOpen2 with no window and vendor 0. */
QC_API QcVideoDecoder* VideoDecoderOpen2(QcWindowHandle window, int32_t vendor, int32_t codec,
                                         int32_t thread_count, int32_t width, int32_t height,
                                         QcBool caller_flag1, QcBool caller_flag2);
QC_API QcVideoDecoder* VideoDecoderOpen(int32_t codec, int32_t thread_count, int32_t width,
                                        int32_t height, QcBool caller_flag1, QcBool caller_flag2);

/* Sends one packet (passed to the decoder unchanged) and takes back at most
 * one picture: VideoDecode writes B, G, R bytes, VideoDecodeToRGBA32 B, G, R,
 * A (A = 255), rows top-down with no gap, at the decoded picture's own size.
 *  - A picture: written to the start of picture, *picture_length =
 *    width*height*3 (or *4), true.
 *  - No picture ready (parameter sets only, or a picture held back): true,
 *    *picture_length = 0.
 *  - The packet refused (corrupt data, a NULL pointer, packet_length <= 0):
 *    false, nothing written, *picture_length untouched.
 *  - The picture could not be taken or converted: false, *picture_length = 0.
 * picture must hold the largest picture the stream carries, width*height*3
 * (or *4) bytes at the stream's size, which the opening size does not limit.
 * Pictures of more than 35651584 pixels (the largest frame of H.264 and HEVC
 * level 6.2, e.g. 8192x4352) are refused, so 35651584*3 (or *4) bytes hold
 * any picture a damaged or hostile stream can claim. */
QC_API QcBool VideoDecode(QcVideoDecoder* decoder, const uint8_t* packet, int32_t packet_length,
                          uint8_t* picture, int32_t* picture_length);
QC_API QcBool VideoDecodeToRGBA32(QcVideoDecoder* decoder, const uint8_t* packet,
                                  int32_t packet_length, uint8_t* picture, int32_t* picture_length);
QC_API void VideoDecoderClose(QcVideoDecoder* decoder);

/* Window decoder only: the region of the window the pictures are drawn into,
 * a new window to draw into, and drawing the last picture again (for a paint
 * handler). Given a plain decoder they do nothing; Refresh always returns 0. */
QC_API void VideoDecoderChangeRenderRegion(QcVideoDecoder* decoder, int32_t x, int32_t y,
                                           int32_t width, int32_t height);
QC_API void VideoDecoderChangeDxva2HWND(QcVideoDecoder* decoder, QcWindowHandle window);
QC_API int32_t VideoDecoderRefresh(QcVideoDecoder* decoder);

/* MJPEG decoder: the JPEG images of one camera stream, one per call.
 *
 * width and height preset the decoder and must be positive; images are
 * decoded at the size written in them. The first picture fixes the size W x H
 * and the pixel layout of the stream: a later image of another size or chroma
 * layout is refused (false, nothing written), so outputs sized for the first
 * picture are never overrun. The caller flags are stored and have no effect. */
QC_API QcMJpegDecoder* OpenMJpegDecoder(int32_t width, int32_t height, QcBool caller_flag1,
                                        QcBool caller_flag2);

/* Decodes one JPEG image of length bytes.
 *  - colour (may be NULL): W*H*3 bytes B, G, R (DecodeMJpegToRGB) or W*H*4
 *    bytes B, G, R, A with A = 255 (DecodeMJpegToRGBA32).
 *  - i420 (may be NULL): W*H*3/2 bytes of I420, written for 4:2:0 images (a
 *    copy of the planes) and 4:2:2 images (the even chroma rows); never for
 *    other layouts (4:4:4, grey, ...), which still return true. A 4:2:0 or
 *    4:2:2 image of odd width or height has no I420 form: with i420 given the
 *    call then returns false and writes nothing.
 *  - true: the image was accepted and its picture, if any, written (an image
 *    that yields no picture returns true with nothing written); false: a
 *    damaged image, a NULL pointer, length <= 0, or a picture unlike the
 *    first; nothing written.
 * The QcBool argument of DecodeMJpegToRGBA32 has no effect. */
QC_API QcBool DecodeMJpegToRGB(QcMJpegDecoder* decoder, const uint8_t* image, int32_t length,
                               uint8_t* colour);
QC_API QcBool DecodeMJpegToRGBA32(QcMJpegDecoder* decoder, const uint8_t* image, int32_t length,
                                  QcBool unused, uint8_t* colour, uint8_t* i420);
QC_API void CloseMJpegDecoder(QcMJpegDecoder* decoder);

/* ---- Screen capture ----------------------------------------------------- */

#endif /* QUELMO_CODECS_H */
