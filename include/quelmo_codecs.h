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

/* Packed YUY2 (Y0, U, Y1, V per pixel pair, Y0 the left pixel; stride
 * width*2) to RGB24 in R, G, B order (width*height*3 bytes), both pixels of a
 * pair sharing its chroma. swap_chroma reads the pairs as Y0, V, Y1, U (YVYU);
 * flip takes destination row i from source row height-1-i. Null pointers,
 * non-positive or odd sizes write nothing. */
QC_API void ConvertYUY2toRGB24(int32_t width, int32_t height, const uint8_t* src_yuy2,
                               uint8_t* dst_rgb24, QcBool swap_chroma, QcBool flip);

/* Packed YUY2 to RGBA32 in R, G, B, A order (A = 255, width*height*4 bytes)
 * and/or to I420 (width*height*3/2 bytes); either destination may be null.
 * swap_chroma and flip as for ConvertYUY2toRGB24; mirror sends source column c
 * to destination column width-1-c (flip and mirror together turn the picture
 * by 180 degrees). The three flags apply to the RGBA32 picture only: the I420
 * picture is always the source as it stands, U at byte 1 and V at byte 3 of
 * each pair, the chroma of each even row serving its row pair (odd rows'
 * chroma is dropped, not averaged). A null source, non-positive or odd sizes
 * write nothing. */
QC_API void ConvertYUY2toRGBA32(int32_t width, int32_t height, const uint8_t* src_yuy2,
                                uint8_t* dst_rgba32, uint8_t* dst_i420, QcBool swap_chroma,
                                QcBool flip, QcBool mirror);

/* RGB24 in R, G, B order (width*height*3 bytes) to I420 (width*height*3/2
 * bytes), BT.601 video range with integer coefficients, no scaling:
 *   Y = ((66R + 129G + 25B + 128) >> 8) + 16, clamped to 16..235,
 *   U = ((-38R - 74G + 112B + 128) >> 8) + 128, clamped to 16..239,
 *   V = ((112R - 94G - 18B + 128) >> 8) + 128, clamped to 16..239,
 * with U and V of each 2x2 block taken from its bottom-right pixel alone.
 * Null pointers, non-positive or odd sizes write nothing. */
QC_API void RGB24toYUV420P(int32_t width, int32_t height, const uint8_t* src_rgb24,
                           uint8_t* dst_i420);

/* RGBA32 in R, G, B, A order (width*height*4 bytes; A ignored) to I420, as
 * RGB24toYUV420P. Null pointers, non-positive or odd sizes write nothing. */
QC_API void RGBA32toYUV420P(int32_t width, int32_t height, const uint8_t* src_rgba32,
                            uint8_t* dst_i420);

/* A converter from B, G, R, A pixels (note: B first, unlike RGBA32toYUV420P;
 * the screen capture's layout; A ignored) to I420 through FFmpeg's scaler,
 * resizing bilinearly from the source size to the destination size, both
 * fixed at opening. Returns null when a size is not positive or is odd (I420
 * has no layout for odd sizes, and the scaler would sample past the rows of an
 * odd-width source), when the scaler refuses the sizes, or when memory runs
 * out. One converter is used by one thread at a time. */
QC_API QcRgba32ToI420Converter* RGBA32toI420ConverterOpen(int32_t source_width,
                                                          int32_t source_height,
                                                          int32_t destination_width,
                                                          int32_t destination_height);

/* Reads source_width*source_height*4 bytes (stride source_width*4) and writes
 * destination_width*destination_height*3/2 bytes of I420, touching nothing
 * outside those bytes. A null handle or a null pointer writes nothing. */
QC_API void RGBA32toI420ConverterAction(QcRgba32ToI420Converter* converter,
                                        const uint8_t* src_bgra32, uint8_t* dst_i420);

/* Releases the converter. Null does nothing. */
QC_API void RGBA32toI420ConverterClose(QcRgba32ToI420Converter* converter);

/* ---- Audio codec -------------------------------------------------------- */

/* ---- Audio resampler ---------------------------------------------------- */

/* ---- Speex voice codec -------------------------------------------------- */

/* ---- Video encoder, hardware-frame encoder, adapter listing ------------- */

/* ---- Video decoder and MJPEG decoder ------------------------------------ */

/* ---- Screen capture ----------------------------------------------------- */

#endif /* QUELMO_CODECS_H */
