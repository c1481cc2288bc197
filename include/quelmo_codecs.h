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

/* AAC or Opus encoding of 16-bit PCM, and decoding back, one block or packet
 * per call. The first argument chooses the codec: 0 is AAC, any other value
 * Opus. PCM is interleaved signed 16-bit little-endian samples of every
 * channel; one block is channel count * frame samples * 2 bytes.
 *
 * Opening (both directions) returns null when:
 *  - AAC is asked for with frame samples other than 1024;
 *  - Opus is asked for with more than 960 frame samples, or with a count that
 *    is not a duration libopus codes (2.5, 5, 10, 20, 40, 60, 80, 100 or
 *    120 ms at the sample rate: 120, 240, 480 or 960 at 48000 Hz);
 *  - the channel count or sample rate is not positive, or the codec refuses
 *    them or would change them while opening. The Opus decoder runs at
 *    48000 Hz only, and Opus carries 1 or 2 channels; AAC takes 1 to 8.
 *
 * AudioCodec_Encode takes exactly one block (any other byte count returns
 * false and writes nothing) and writes at most one packet:
 *  - the output buffer must hold QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL *
 *    channel count bytes (AAC) or QC_OPUS_MAX_PACKET_BYTES bytes (Opus);
 *  - the AAC encoder holds its first block back (1024 samples of priming),
 *    so the first call returns true with no packet.
 *
 * AudioCodec_Decode takes one packet of at most channel count * frame
 * samples * 4 bytes (a larger one returns false) and writes at most one block
 * of PCM into an output buffer of one block; the output length is channel
 * count * decoded samples * 2 bytes. A decoded frame longer than frame
 * samples returns false. Decoded PCM lags the encoder's input by the codec's
 * priming: 1024 samples for AAC, 312 at 48000 Hz for Opus (120 with 2.5 and
 * 5 ms frames).
 *
 * Both return true when the call yields no packet or block, and then leave
 * the output and the output length untouched; a byte count of 0 or less to
 * AudioCodec_Decode is such a call, whatever the pointers. Otherwise null
 * pointers return false. */
#define QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL 768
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
 * channel from input + input_offset bytes and writes into a 320-byte output.
 * The filter's history carries from one block to the next; when fewer than
 * 160 samples come out (the first block of a resampled stream), the rest of
 * the output keeps what it held. Null pointers or a negative offset return
 * false. AudioResamplerClose releases everything, the handle included. */
QC_API QcAudioResampler* AudioResamplerOpen(int32_t input_sample_rate, int32_t input_channels,
                                            int32_t input_bitNumber);
QC_API QcBool AudioResamplerAction10ms(QcAudioResampler* resampler, const uint8_t* input,
                                       int32_t input_offset, uint8_t* output);
QC_API void AudioResamplerClose(QcAudioResampler* resampler);

/* ---- Speex voice codec -------------------------------------------------- */

/* One frame of mono signed 16-bit PCM per call, narrowband or wideband. The
 * mode is narrowband when sample rate / frame size (integer division) is
 * 100, otherwise wideband, and the frame size must be that mode's: 160
 * samples narrowband, 320 wideband (16000 Hz with 160 or 320 samples). The
 * short forms use frame size = sample rate / 50 (and AGC on), so they open
 * at 16000 Hz only. Any other frame size, a sample rate or output byte limit
 * that is not positive, returns null.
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
 * PCM pointer, null data with a positive byte count or a negative byte count.
 * A damaged or empty packet still yields frame size samples. The Speex library's own warnings go to standard error. */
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
