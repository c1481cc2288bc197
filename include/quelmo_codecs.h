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

/* ---- Screen capture ----------------------------------------------------- */

/* Captures one desktop output (monitor) into a caller's buffer as rows of
 * B, G, R, A pixels, the order RGBA32toI420Converter* and VideoEncodeRGBA32
 * read. Outputs are numbered from 0 over every adapter, in adapter order and
 * then in output order within an adapter. On Linux the desktop is the X
 * display named by DISPLAY: an adapter is one of its screens, and its outputs
 * are the screen's RandR monitors (the whole screen where RandR lists none).
 *
 * Picture layout in the destination: rows top-down from its first byte, row r
 * starting at byte r * stride_pixels * 4, each pixel 4 bytes B, G, R, A; the
 * bytes between width * 4 and the next row belong to the pitch and carry no
 * picture. A full picture is stride_pixels * 4 * height bytes.
 * The A byte is copied as the desktop image holds it, never set: an X server
 * of depth 24 leaves it 0. The mouse pointer is not in the picture. */

/* What DxgiScreenCapOpen writes through its int pointer: four int32_t in this
 * order. Pass the address of a CaptureGeometry (or of int32_t[4]). */
typedef struct CaptureGeometry {
  int32_t width;         /* of the output, in pixels */
  int32_t height;        /* of the output, in pixels */
  int32_t stride_pixels; /* row pitch / 4, at least width; 0 if opening took no frame */
  int32_t height_again;  /* equal to height */
} CaptureGeometry;

/* Opens a capturer on output output_index; kept is stored and has no effect.
 * When geometry is not null it receives the CaptureGeometry on success.
 * Opening takes the first frame itself, so a capture right after opening
 * finds a new image only if the desktop changed since. Returns null when the
 * output does not exist or cannot be duplicated. */
QC_API QcDxgiScreenCap* DxgiScreenCapOpen(int32_t output_index, int32_t kept, int32_t* geometry);

/* Waits up to 20 ms for a desktop image newer than the last one taken and, if
 * one came, copies min(byte_count, stride_pixels * 4 * height) bytes of it,
 * from the picture's first byte, in one block, and returns true. Returns false
 * and writes nothing when no new image came, when destination is null or
 * byte_count negative, and for good once the platform has failed, as after a
 * change of the display's mode or screen size (close and open again to
 * capture the new desktop). A byte_count of 0 takes the image and copies
 * nothing. */
QC_API QcBool DxgiScreenCapCapture(QcDxgiScreenCap* cap, uint8_t* destination, int32_t byte_count);

/* Releases the capturer. */
QC_API void DxgiScreenCapClose(QcDxgiScreenCap* cap);

#endif /* QUELMO_CODECS_H */
