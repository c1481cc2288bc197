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

/* GpuVendor codes, as GetCpuList reports them and VideoEncoderOpen2 takes
 * them: 0 other, 1 Microsoft, 2 NVIDIA, 3 Intel, 4 AMD. */

/* Packet buffers. Encode calls take no capacity: the caller's packet buffer
 * must hold
 *     width * height * 4 + 65536 bytes,
 * or width * height * 8 + 65536 bytes for a software encoder opened with
 * full chroma. The bound holds for every codec, quality and input (lossless
 * H.264 on worst-case noise stays below 3 and 6 bytes per pixel); a packet
 * that would exceed it is dropped and the call returns false, so nothing is
 * ever written beyond it. The same bound, without full chroma, holds for
 * HwGetEncodedFrame.
 *
 * Packet output, for every encode call and HwGetEncodedFrame: at most one
 * packet per call. When one is ready it is copied to the start of the buffer,
 * its length is stored through packet_length and the call returns true. When
 * none is ready the call also returns true and writes neither the buffer nor
 * the length: set the length to 0 before each call to tell the cases apart.
 * Packets are Annex-B H.264 or HEVC; the software encoders put their
 * parameter sets in-band before each key frame. No key-frame mark or
 * timestamp is returned. A false result writes nothing. */

/* Opens a video encoder; null on failure.
 *  full_chroma: a software encoder takes 4:4:4 input instead of 4:2:0
 *    (ignored by hardware encoders).
 *  gpu_vendor: 2, 3 and 4 choose the NVIDIA, Intel and AMD hardware encoder
 *    ("h264_nvenc"/"hevc_nvenc", "h264_qsv"/"hevc_qsv", "h264_amf"/
 *    "hevc_amf"); any other value the software encoder (x264 or x265 at
 *    preset ultrafast, zero-latency tuning). A hardware encoder that cannot
 *    open gives null, never a software one: open again with vendor 0.
 *  codec: 0 is H.264, any other value HEVC. The fourth argument is ignored.
 *  width, height: even sizes in pixels; frames_per_second; gop_size: frames
 *    between key frames (always 90 for AMD); quality: 0 (best) to 51, the
 *    x264 CRF or x265 QP, and for hardware encoders qmin = quality + 5,
 *    qmax = quality + 15. The bit rate is 245760 bit/s for 320x240 at
 *    quality 0, linear in the pixel count and in (52 - quality).
 *  caller_flag1, caller_flag2: stored, no effect.
 * A software encoder returns each frame's packet from the same call. */
QC_API QcVideoEncoder* VideoEncoderOpen2(QcBool full_chroma, int32_t gpu_vendor, int32_t codec,
                                         int32_t unused, int32_t width, int32_t height,
                                         int32_t frames_per_second, int32_t gop_size,
                                         int32_t quality, QcBool caller_flag1, QcBool caller_flag2);

/* VideoEncoderOpen2 with full_chroma false and gpu_vendor 0: a 4:2:0
 * software encoder. */
QC_API QcVideoEncoder* VideoEncoderOpen(int32_t codec, int32_t unused, int32_t width,
                                        int32_t height, int32_t frames_per_second, int32_t gop_size,
                                        int32_t quality, QcBool caller_flag1, QcBool caller_flag2);

/* Encodes one frame of the encoder's size, rows top-down without gaps:
 *  VideoEncodeRGB24: B, G, R bytes per pixel (width * height * 3 bytes);
 *  VideoEncodeRGBA32: B, G, R, A bytes per pixel (width * height * 4 bytes);
 *  VideoEncodeYUV420P: I420 (width * height * 3 / 2 bytes).
 * frame_length is ignored (the size follows from width and height).
 * key_frame makes this frame a key frame: software encoders code it as an
 * IDR picture; hardware encoders are restarted so that the packet starts a
 * new stream. Returns false for a null handle, frame, packet or length
 * pointer, when the encoder refuses the frame or fails, and after a failed
 * hardware restart until a later key-frame request restarts it. */
QC_API QcBool VideoEncodeRGB24(QcVideoEncoder* encoder, const uint8_t* frame, int32_t frame_length,
                               QcBool key_frame, uint8_t* packet, int32_t* packet_length);
QC_API QcBool VideoEncodeRGBA32(QcVideoEncoder* encoder, const uint8_t* frame, int32_t frame_length,
                                QcBool key_frame, uint8_t* packet, int32_t* packet_length);
QC_API QcBool VideoEncodeYUV420P(QcVideoEncoder* encoder, const uint8_t* frame,
                                 int32_t frame_length, QcBool key_frame, uint8_t* packet,
                                 int32_t* packet_length);

/* Releases the encoder; the handle is invalid afterwards. Null does nothing. */
QC_API void VideoEncoderClose(QcVideoEncoder* encoder);

/* Opens an H.264 encoder on the default VAAPI device ("h264_vaapi",
 * constrained baseline). The first argument is ignored; bit_rate is in bits
 * per second. Null on failure; a missing device writes
 * "Failed to create a vaapi device. Error code: <FFmpeg's text>" and a
 * failed frames pool "Failed to initialize VAAPI frame context.Error code:
 * <text>" to standard error, one line each. */
QC_API QcHwEncoder* HwOpenEncoder(int32_t unused, int32_t width, int32_t height, int32_t bit_rate,
                                  int32_t frames_per_second);

/* Uploads one I420 frame (width * height * 3 / 2 bytes; frame_length is
 * ignored) and sends it to the encoder. False when the upload fails or the
 * encoder refuses it (for example its queue is full because packets were
 * not collected). */
QC_API QcBool HwEncodeYUV420P(QcHwEncoder* encoder, const uint8_t* frame, int32_t frame_length);

/* Collects at most one packet (packet output above). Call it after each
 * HwEncodeYUV420P, repeatedly until it stores no length to drain. */
QC_API QcBool HwGetEncodedFrame(QcHwEncoder* encoder, uint8_t* packet, int32_t* packet_length);

/* Releases the encoder. Null does nothing. */
QC_API void HwEncoderClose(QcHwEncoder* encoder);

/* Lists the graphics adapters: writes one GpuVendor code per adapter, in
 * the platform's order (PCI address order on Linux), and returns their
 * number; 0 on a machine without one. The array must hold one entry per
 * adapter; a null array only counts them. Returns -1, writing nothing, when
 * the platform's adapter listing is unavailable. */
QC_API int32_t GetCpuList(int32_t* vendor_codes);

/* ---- Video decoder and MJPEG decoder ------------------------------------ */

/* ---- Screen capture ----------------------------------------------------- */

#endif /* QUELMO_CODECS_H */
