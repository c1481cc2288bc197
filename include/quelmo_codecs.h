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

/* The process-wide last error code: 0 until a failure is recorded; the
 * window decoder's opening and window change, and the desktop capturer's
 * opening and capture, record codes (the most recent failure in any thread
 * wins, and a later success never clears it). */
QC_API int32_t GetLastErrorCode(void);

/* The codes GetLastErrorCode returns. The window decoder's: 1001-1010 its
 * own opening steps; 2001-2016 its Direct3D 9/DXVA2 device and decoder
 * creation, 20061-20064 the device creation by its result (each logged with
 * the message quoted). There are no codes 1003 and 2006. 3001-3002 are the
 * desktop capturer's and the window decoder's on a machine that lacks a
 * piece they need, or whose display changed under them. */
typedef enum QcWindowError {
  QC_ERROR_NONE = 0,
  QC_ERROR_NO_DECODER = 1001,              /* FFmpeg has no decoder for the codec */
  QC_ERROR_CONTEXT_ALLOCATION = 1002,      /* the codec context */
  QC_ERROR_DECODER_OPEN = 1004,            /* the decoder cannot be opened */
  QC_ERROR_FRAME_ALLOCATION = 1005,        /* the decoding frame */
  QC_ERROR_FRAME_BUFFERS = 1006,           /* the decoding frame's buffers */
  QC_ERROR_FRAME_WRITABLE = 1007,          /* the decoding frame made writable */
  QC_ERROR_PACKET_ALLOCATION = 1008,       /* the packet */
  QC_ERROR_TRANSFER_FRAME_WRITABLE = 1009, /* the NV12 transfer frame made writable */
  QC_ERROR_TRANSFER_FRAME_BUFFERS = 1010,  /* the NV12 transfer frame's buffers */
  QC_ERROR_D3D9_LOAD = 2001,               /* "Failed to load D3D9 library" */
  QC_ERROR_DXVA2_LOAD = 2002,              /* "Failed to load DXVA2 library" */
  QC_ERROR_D3D9_CREATE_MISSING = 2003,     /* "Failed to locate Direct3DCreate9" */
  QC_ERROR_DEVICE_MANAGER_MISSING = 2004, /* "Failed to locate DXVA2CreateDirect3DDeviceManager9" */
  QC_ERROR_D3D9_OBJECT = 2005,            /* "Failed to create IDirect3D object" */
  QC_ERROR_DEVICE_MANAGER = 2007,         /* "Failed to create Direct3D device manager" */
  QC_ERROR_DEVICE_BIND = 2008,            /* "Failed to bind Direct3D device to device manager" */
  QC_ERROR_DEVICE_HANDLE = 2009,          /* "Failed to open device handle" */
  QC_ERROR_DECODER_SERVICE = 2010,        /* "Failed to create IDirectXVideoDecoderService" */
  QC_ERROR_DECODER_GUIDS = 2011,          /* "Failed to retrieve decoder device GUIDs" */
  QC_ERROR_NO_DECODER_DEVICE = 2012,      /* "No decoder device for codec found" */
  QC_ERROR_DECODER_CONFIGURATION = 2013,  /* no decoder configuration can be chosen */
  QC_ERROR_SURFACE_ARRAYS = 2014,         /* "Unable to allocate surface arrays" */
  QC_ERROR_VIDEO_SURFACES = 2015,         /* "Failed to create %d video surfaces" */
  QC_ERROR_DXVA2_DECODER = 2016,          /* "Failed to create DXVA2 video decoder" */
  /* "Failed to create Direct3D device", by the device creation's result: */
  QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY = 20061, /* D3DERR_OUTOFVIDEOMEMORY */
  QC_ERROR_DEVICE_NOT_AVAILABLE = 20062,       /* D3DERR_NOTAVAILABLE */
  QC_ERROR_DEVICE_LOST = 20063,                /* D3DERR_DEVICELOST */
  QC_ERROR_DEVICE_OTHER = 20064,               /* any other error */
  /* A capture returned false because the capturer is lost for good (the
   * display's mode or size changed, the desktop or the stream went away):
   * close it and open a new one. */
  QC_ERROR_CAPTURE_LOST = 3001,
  /* A system library the opening needs could not be loaded (on Linux the
   * XCB libraries, libdbus-1, libpipewire-0.3); the log names it. */
  QC_ERROR_LIBRARY_MISSING = 3002,
} QcWindowError;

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

/* AAC or Opus encoding of 16-bit PCM, and decoding back, one block or packet
 * per call. The first argument chooses the codec: 0 is AAC, any other value
 * Opus. PCM is interleaved signed 16-bit little-endian samples of every
 * channel; one block is channel count * frame samples * 2 bytes.
 *
 * Opening (both directions) returns null when:
 *  - AAC is asked for with frame samples other than 1024;
 *  - Opus is asked for with a count that is not a duration libopus codes
 *    (2.5, 5, 10, 20, 40, 60, 80, 100 or 120 ms at the sample rate), or an
 *    Opus encoder with more than 960 frame samples: at 48000 Hz an encoder
 *    takes 120, 240, 480 or 960, a decoder any of 120 to 5760 (120 ms);
 *  - the channel count or sample rate is not positive, or the codec refuses
 *    them or would change them while opening. The Opus decoder runs at
 *    48000 Hz only, and Opus carries 1 or 2 channels; AAC takes 1, 2, 4,
 *    5, 6 or 8 (the counts a raw AAC frame names a layout for).
 *
 * AudioCodec_Encode takes exactly one block (any other byte count returns
 * false and writes nothing) and writes at most one packet:
 *  - the output buffer must hold QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL *
 *    channel count bytes (AAC) or QC_OPUS_MAX_PACKET_BYTES bytes (Opus).
 *    FFmpeg's AAC encoder writes every packet into a buffer of that size; at
 *    low rates its packets pass the 768 bytes per channel of the AAC format
 *    (up to about 1000 at 8000 Hz);
 *  - the AAC encoder holds its first block back (1024 samples of priming),
 *    so the first call returns true with no packet.
 *
 * AudioCodec_Decode takes one packet of at most channel count * frame
 * samples * 4 bytes (a larger one returns false) and writes at most one block
 * of PCM into an output buffer of one block; the output length is channel
 * count * decoded samples * 2 bytes. A decoded frame longer than frame
 * samples returns false: an Opus decoder opened for 120 ms takes packets of
 * every duration, one opened for 20 ms those of 20 ms or less. Decoded PCM
 * lags the encoder's input by the codec's priming: 1024 samples for AAC, 312
 * at 48000 Hz for Opus (120 with 2.5 and 5 ms frames).
 *
 * Both return true when the call yields no packet or block, and then leave
 * the output and the output length untouched; a byte count of 0 or less to
 * AudioCodec_Decode is such a call, whatever the pointers. Otherwise null
 * pointers return false. */
#define QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL 8192
#define QC_OPUS_MAX_PACKET_BYTES 3832

QC_API QcAudioCodec* AudioCodec_OpenEncoder(int32_t opus, int32_t sample_rate, int32_t channels,
                                            int32_t frame_samples);
QC_API QcAudioCodec* AudioCodec_OpenDecoder(int32_t opus, int32_t sample_rate, int32_t channels,
                                            int32_t frame_samples);
QC_API QcBool AudioCodec_Encode(QcAudioCodec* codec, const uint8_t* pcm, int32_t byte_count,
                                uint8_t* output, int32_t* output_length);
QC_API QcBool AudioCodec_Decode(QcAudioCodec* codec, const uint8_t* packet, int32_t byte_count,
                                uint8_t* output, int32_t* output_length);
QC_API void AudioCodec_CloseCodec(QcAudioCodec* codec);

/* ---- Audio resampler ---------------------------------------------------- */

/* Turns 10 ms blocks of any rate and channel count into 10 ms of 16 kHz mono
 * signed 16-bit PCM: 160 samples, 320 bytes. input_bitNumber 16 reads
 * interleaved signed 16-bit samples, 32 interleaved 32-bit floats; any other
 * value returns null after one line on standard error.
 *
 * Each call reads input sample rate / 100 (integer division) samples per
 * channel from input + input_offset bytes and writes all 160 samples of a
 * 320-byte output. Every block counts as exactly 10 ms: at a rate that is
 * not a multiple of 100 the pitch falls by the factor (rate / 100 * 100) /
 * rate, 0.23% at 11025 and 22050 Hz, and the output keeps pace with the
 * calls. The filter's history carries from one block to the next; a
 * resampled stream starts with the filter's delay in silence (16 samples
 * from 22050 Hz up, 32 at 8000 Hz, whole blocks at a few kHz, 32 blocks at
 * 100 Hz). A rate below 100 Hz or above 768000 Hz returns null. Null
 * pointers or a negative offset return false.
 * AudioResamplerClose releases everything, the handle included. */
QC_API QcAudioResampler* AudioResamplerOpen(int32_t input_sample_rate, int32_t input_channels,
                                            int32_t input_bitNumber);
QC_API QcBool AudioResamplerAction10ms(QcAudioResampler* resampler, const uint8_t* input,
                                       int32_t input_offset, uint8_t* output);
QC_API void AudioResamplerClose(QcAudioResampler* resampler);

/* ---- Speex voice codec -------------------------------------------------- */

/* One frame of mono signed 16-bit PCM per call, narrowband or wideband. The
 * mode is narrowband when sample rate / frame size (integer division) is
 * 100, otherwise wideband; when that mode's frame size (160 samples
 * narrowband, 320 wideband) is not the frame size but the other mode's is,
 * the other mode. So 16000 Hz takes 160 samples (narrowband) or 320
 * (wideband), and 8000 Hz with 160 samples is narrowband. The short forms
 * use frame size = sample rate / 50 (and AGC on), so they open at 8000 Hz
 * (narrowband) and 16000 Hz (wideband) only. Any other frame size, a sample
 * rate or output byte limit that is not positive, returns null.
 *
 * SpeexEncode reads frame size samples, which the preprocessor rewrites in
 * place when VAD or denoise is on (AGC acts only then), and writes one
 * Speex frame of at most output byte limit bytes (a longer one is cut):
 * the output buffer holds output byte limit bytes. It returns the bytes
 * written, or 0 for a null handle or pointer and for a frame the VAD judged
 * to hold no speech (output untouched).
 *
 * SpeexDecode and SpeexDecode2 (the same call with data and byte count
 * swapped) decode the first frame of a packet into frame size samples,
 * saturated to 16 bits, and return frame size; 0 for a null handle, a null
 * PCM pointer, a negative byte count, or null data with a positive byte
 * count. A damaged or empty packet (byte count 0, data then may be null)
 * still yields frame size samples. The Speex library's own warnings go to
 * standard error. */
QC_API QcSpeexEncoder* SpeexEncoderInitialize2(int32_t sample_rate, int32_t frame_size,
                                               int32_t output_byte_limit, int32_t quality,
                                               int32_t vad, int32_t denoise, int32_t agc);
QC_API QcSpeexEncoder* SpeexEncoderInitialize(int32_t sample_rate, int32_t output_byte_limit,
                                              int32_t quality, int32_t vad, int32_t denoise);
QC_API int32_t SpeexEncode(QcSpeexEncoder* encoder, int16_t* pcm, uint8_t* output);
QC_API int32_t SpeexEncode2(QcSpeexEncoder* encoder, int16_t* pcm, uint8_t* output);
QC_API void SpeexEncoderDispose(QcSpeexEncoder* encoder);
QC_API QcSpeexDecoder* SpeexDecoderInitialize2(int32_t sample_rate, int32_t frame_size);
QC_API QcSpeexDecoder* SpeexDecoderInitialize(int32_t sample_rate);
QC_API int32_t SpeexDecode(QcSpeexDecoder* decoder, int32_t byte_count, const uint8_t* data,
                           int16_t* pcm);
QC_API int32_t SpeexDecode2(QcSpeexDecoder* decoder, const uint8_t* data, int32_t byte_count,
                            int16_t* pcm);
QC_API void SpeexDecoderDispose(QcSpeexDecoder* decoder);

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
 * parameter sets in-band before each key frame. Every stream, HwOpenEncoder's
 * included, describes its colour in the VUI as BT.601 limited range (SMPTE
 * 170M matrix, primaries and transfer): what the RGB inputs are converted
 * with, and what I420 input is taken to be. No key-frame mark or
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
 *  caller_flag1, caller_flag2: not used.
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
 * stream's own size. The caller flags are not used.
 * With a window, a window decoder opens instead (vendor and thread count are
 * ignored) that also draws every picture into that window, into the region
 * (0, 0)-(1280, 720) of the window's client area whatever the window's or the
 * opening size, until VideoDecoderChangeRenderRegion sets another (a window
 * change goes back to that region). It shows 8-bit
 * 4:2:0 pictures, limited or full range (a stream may switch range at any
 * key frame); a stream of another format (10 bits, 4:2:2, 4:4:4) is refused,
 * its decode calls return false, and the decoder shows the next stream in a
 * format it shows from that stream's parameter sets on. A window decoder
 * shows pictures of any size up to the bound below, also larger than its
 * opening size (a peer that raises its resolution); the opening size bounds
 * what its decode calls write: a larger picture is drawn but not delivered
 * (true, *picture_length = 0, the buffer untouched), and delivery resumes with
 * the first picture that fits the opening size again. A picture above the
 * bound fails its decode call and is not shown.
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
 * The conversion follows the stream's colour description, its matrix and
 * range; a stream without one converts as BT.601 limited range (full range
 * for a full-range picture format). The window decoder converts alike.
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
 * handler). Given a plain decoder they do nothing; Refresh always returns 0.
 * After a window change, packets are dropped (true, nothing written) until
 * one holds an IDR slice or a parameter set (HEVC: an IRAP picture or a
 * parameter set) in any of its NAL units. Refresh may run on another thread
 * than the decode calls: a decode call waits behind at most the refresh in
 * progress, however often the other thread refreshes.
 *
 * On Linux the window is an X window id of the display named by DISPLAY, and
 * no call of a window decoder waits for the X server longer than about
 * 500 ms at a time (connecting at opening, the look-up of a host name in
 * DISPLAY included, then each reply or each wait for the server to read what
 * was sent): a display that does not answer in time
 * (frozen, or gone) makes VideoDecoderOpen2 return NULL, or loses the
 * decoder's display for good, after which every VideoDecode and
 * VideoDecodeToRGBA32 returns false without waiting and Refresh does nothing.
 * A call therefore blocks for at most about 500 ms per wait, a presentation
 * has two or three of them, and a lost display costs no more waits.
 * VideoDecoderChangeDxva2HWND to another window, on a display that answers,
 * brings the decoder back; close it in any case as usual. */
QC_API void VideoDecoderChangeRenderRegion(QcVideoDecoder* decoder, int32_t x, int32_t y,
                                           int32_t width, int32_t height);
QC_API void VideoDecoderChangeDxva2HWND(QcVideoDecoder* decoder, QcWindowHandle window);
QC_API int32_t VideoDecoderRefresh(QcVideoDecoder* decoder);

/* MJPEG decoder: the JPEG images of one camera stream, one per call.
 *
 * width and height must be positive; every image is decoded at the size
 * written in it, whatever the opening size. The first picture fixes the size
 * W x H and the pixel layout of the stream: a later image of another size or
 * chroma layout is refused (false, nothing written), so outputs sized for the
 * first picture are never overrun. An image of more than
 * QC_MJPEG_MAX_PICTURE_PIXELS pixels (4096 x 4096: 4K cameras and 16-megapixel
 * stills fit) is refused the same way and does not become the first picture.
 * Sizing the outputs: the first picture's size is the stream's to choose, not
 * the opening size. QC_MJPEG_MAX_PICTURE_PIXELS * 4 (or * 3) bytes of colour
 * and QC_MJPEG_MAX_PICTURE_PIXELS * 3 / 2 bytes of I420 hold any picture a
 * damaged or hostile stream can claim. Smaller outputs, sized for the
 * camera's known picture size, are safe once a first picture of that size
 * has been decoded; before that, read the size the image declares in its
 * frame header (SOFn) and do not pass it if it does not fit. The caller
 * flags are not used. */
#define QC_MJPEG_MAX_PICTURE_PIXELS 16777216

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
 *    damaged image, a NULL pointer, length <= 0, a picture unlike the first
 *    or one above QC_MJPEG_MAX_PICTURE_PIXELS; nothing written.
 * The QcBool argument of DecodeMJpegToRGBA32 has no effect. */
QC_API QcBool DecodeMJpegToRGB(QcMJpegDecoder* decoder, const uint8_t* image, int32_t length,
                               uint8_t* colour);
QC_API QcBool DecodeMJpegToRGBA32(QcMJpegDecoder* decoder, const uint8_t* image, int32_t length,
                                  QcBool unused, uint8_t* colour, uint8_t* i420);
QC_API void CloseMJpegDecoder(QcMJpegDecoder* decoder);

/* ---- Screen capture ----------------------------------------------------- */

/* Captures one desktop output (monitor) into a caller's buffer as rows of
 * B, G, R, A pixels, the order RGBA32toI420Converter* and VideoEncodeRGBA32
 * read. Outputs are numbered from 0 over every adapter, in adapter order and
 * then in output order within an adapter. On Linux the desktop is the X
 * display named by DISPLAY: an adapter is one of its screens, and its outputs
 * are the screen's RandR monitors (the whole screen where RandR lists none).
 * In a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland),
 * where X sees only XWayland's windows, it is what the desktop portal's
 * ScreenCast interface hands out over PipeWire (libdbus-1 and libpipewire-0.3
 * are loaded when needed): one adapter whose outputs are the portal's streams,
 * one today, the monitor the portal picked or the user chose in its dialog.
 * A portal that asks asks at the first opening of the process; later openings
 * hand it the restore token it gave and are not asked again. Where there is no
 * portal or it refuses, the X display, if DISPLAY names one, serves instead.
 * There a picture is new when the compositor has sent one since the last
 * capture, which it does only when the screen changed; opening waits at most
 * a quarter of a second for the first, and a capturer given none answers
 * false until the screen changes.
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
  int32_t stride_pixels; /* row pitch / 4, at least width; 0 if opening took no frame
                          * (on Wayland: from the stream's buffers, never 0) */
  int32_t height_again;  /* equal to height */
} CaptureGeometry;

/* Opens a capturer on output output_index; kept has no effect.
 * When geometry is not null it receives the CaptureGeometry on success.
 * Opening takes the first frame itself, and the first capture after opening
 * delivers it when the desktop has not changed since (a still desktop is
 * delivered once). Returns null when the
 * output does not exist or cannot be duplicated, and when taking that first
 * frame failed (a capturer that could never deliver is not handed out); a
 * mode change the first frame already shows does not count. On X11 opening
 * waits for the X server at most about 500 ms per step (connecting, the
 * look-up of a host name in DISPLAY included, each reply): a display that
 * does not answer in time gives null. On Wayland it
 * waits for the portal (up to 2 minutes for a user's answer in its dialog,
 * 5 s for any other answer), up to 5 s for the stream's format and up to
 * 250 ms for a first picture. */
QC_API QcDxgiScreenCap* DxgiScreenCapOpen(int32_t output_index, int32_t kept, int32_t* geometry);

/* Waits up to 20 ms for a desktop image newer than the last one taken and, if
 * one came, copies min(byte_count, stride_pixels * 4 * height) bytes of it,
 * from the picture's first byte, in one block, and returns true. The first
 * capture after opening copies the image opening took when no newer one
 * came (on Wayland, where the compositor sent none to a second screencast of
 * a still screen, there is none to copy). Returns false
 * and writes nothing when no new image came, when destination is null or
 * byte_count negative, and for good once the platform has failed, as after a
 * change of the display's mode or screen size, or on Wayland of the stream's
 * format, and when the stream or the portal session ends (close and open
 * again to capture the new desktop): every false of such a lost capturer
 * records QC_ERROR_CAPTURE_LOST for GetLastErrorCode, and a false for any
 * other reason records nothing. A byte_count of 0 takes the image and
 * copies nothing. On X11, taking a new image also waits for the X server's
 * copy of it, at most about 500 ms: an X server that does not answer in time
 * (frozen, or gone) fails the capture and the capturer for good, so a call
 * blocks for at most about 20 ms + 500 ms and later calls return false at
 * once. */
QC_API QcBool DxgiScreenCapCapture(QcDxgiScreenCap* cap, uint8_t* destination, int32_t byte_count);

/* Releases the capturer. */
QC_API void DxgiScreenCapClose(QcDxgiScreenCap* cap);

/* ==== Extensions ==========================================================
 * Exports beyond the interface above, for clients that want them; a client
 * that never calls them sees the library exactly as described above. */

/* ---- Diagnostics hook --------------------------------------------------- */

/* Message levels, FFmpeg's own: a lower number is more severe. */
#define QC_LOG_QUIET (-8)
#define QC_LOG_PANIC 0
#define QC_LOG_FATAL 8
#define QC_LOG_ERROR 16
#define QC_LOG_WARNING 24
#define QC_LOG_INFO 32
#define QC_LOG_VERBOSE 40
#define QC_LOG_DEBUG 48
#define QC_LOG_TRACE 56

/* One message: level is a QC_LOG_* value; message is one line, or a piece of
 * one where FFmpeg logs a line in pieces (the last piece ends with the line
 * end), valid for the call only; user is what QcSetLogHandler was given.
 * It may be called on any thread the library or FFmpeg runs (FFmpeg's
 * decoder threads included), also while QcSetLogHandler replaces it: a
 * message already on its way may still reach the previous callback with the
 * previous user after QcSetLogHandler returns, so keep a callback and its
 * user valid for as long as the library may be logging (an open object, a
 * call in progress on another thread). */
typedef void (*QcLogCallback)(int32_t level, const char* message, void* user);

/* Routes the library's diagnostics to callback: everything FFmpeg logs (its
 * codecs, x264's messages through FFmpeg's libx264 wrapper, the window
 * decoder's messages), the lines the audio resampler and the hardware-frame
 * encoder otherwise write to standard error, the window decoder's notes on
 * the adapter and output formats (at QC_LOG_INFO) that it otherwise prints on
 * standard output, and Speex's own warnings (QC_LOG_WARNING) and notes
 * (QC_LOG_INFO) where Speex was built for the library (the self-contained
 * Linux builds, the Speex DLLs of the Windows build). Messages above level
 * (less severe) are dropped. The lines x265 writes to standard error itself
 * are not routed, nor those a system Speex (a build against the system's
 * libraries) writes to standard error itself. A null callback puts
 * everything back as before: FFmpeg's default logger (standard error,
 * FFmpeg's own level), the standard error lines and the notes on standard
 * output. Process-wide; the last call wins. */
QC_API void QcSetLogHandler(QcLogCallback callback, int32_t level, void* user);

#endif /* QUELMO_CODECS_H */
