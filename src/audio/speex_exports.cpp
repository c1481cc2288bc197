/*
 * Gives C callers the Speex encoder and decoder as opaque handles, which are cast back to the qc
 * objects behind them. The work runs inside the export guard, with null or 0 as the fallback for
 * calls that return something. The shorter variants only fill in defaults or reorder arguments and
 * forward to the full ones. A handle belongs to the codec side that made it and ends with its
 * Dispose call.
 */
#include "audio/speex_decoder.h"
#include "audio/speex_encoder.h"
#include "frame/export_guard.h"

namespace {

// The cast undoes the one made at opening and checks nothing; null stays null.
qc::SpeexEncoder* encoder_of(QcSpeexEncoder* handle) {
  return reinterpret_cast<qc::SpeexEncoder*>(handle);
}
qc::SpeexDecoder* decoder_of(QcSpeexDecoder* handle) {
  return reinterpret_cast<qc::SpeexDecoder*>(handle);
}

}  // namespace

QC_API QcSpeexEncoder* SpeexEncoderInitialize2(int32_t sample_rate, int32_t frame_size,
                                               int32_t output_byte_limit, int32_t quality,
                                               int32_t vad, int32_t denoise, int32_t agc) {
  return qc::guarded<QcSpeexEncoder*>(nullptr, [&] {
    qc::SpeexEncoderSettings settings;
    settings.sample_rate = sample_rate;
    settings.frame_size = frame_size;
    settings.output_byte_limit = output_byte_limit;
    settings.quality = quality;
    // Any nonzero flag counts as on, not just 1.
    settings.vad = vad != 0;
    settings.denoise = denoise != 0;
    settings.agc = agc != 0;
    return reinterpret_cast<QcSpeexEncoder*>(qc::open_speex_encoder(settings));
  });
}

QC_API QcSpeexEncoder* SpeexEncoderInitialize(int32_t sample_rate, int32_t output_byte_limit,
                                              int32_t quality, int32_t vad, int32_t denoise) {
  // A fiftieth of the rate is 20 ms of samples: 8000 gives 160 (narrowband) and 16000 gives 320
  // (wideband). A rate such as 11025 gives 220, which neither mode codes, so the result is null.
  return SpeexEncoderInitialize2(sample_rate, sample_rate / 50, output_byte_limit, quality, vad,
                                 denoise, 1);
}

QC_API int32_t SpeexEncode(QcSpeexEncoder* encoder, int16_t* pcm, uint8_t* output) {
  // A null handle gives 0, the same answer as a frame without speech.
  return qc::guarded<int32_t>(
      0, [&] { return encoder ? qc::speex_encode_frame(*encoder_of(encoder), pcm, output) : 0; });
}

QC_API int32_t SpeexEncode2(QcSpeexEncoder* encoder, int16_t* pcm, uint8_t* output) {
  return SpeexEncode(encoder, pcm, output);
}

QC_API void SpeexEncoderDispose(QcSpeexEncoder* encoder) {
  // Null is fine here, since release_speex_encoder ignores it.
  qc::guarded_void([&] { qc::release_speex_encoder(encoder_of(encoder)); });
}

QC_API QcSpeexDecoder* SpeexDecoderInitialize2(int32_t sample_rate, int32_t frame_size) {
  return qc::guarded<QcSpeexDecoder*>(nullptr, [&] {
    return reinterpret_cast<QcSpeexDecoder*>(qc::open_speex_decoder(sample_rate, frame_size));
  });
}

QC_API QcSpeexDecoder* SpeexDecoderInitialize(int32_t sample_rate) {
  return SpeexDecoderInitialize2(sample_rate, sample_rate / 50);
}

// The byte count comes before the data here, and after it in SpeexDecode2 and speex_decode_frame.
QC_API int32_t SpeexDecode(QcSpeexDecoder* decoder, int32_t byte_count, const uint8_t* data,
                           int16_t* pcm) {
  return qc::guarded<int32_t>(0, [&] {
    return decoder ? qc::speex_decode_frame(*decoder_of(decoder), data, byte_count, pcm) : 0;
  });
}

QC_API int32_t SpeexDecode2(QcSpeexDecoder* decoder, const uint8_t* data, int32_t byte_count,
                            int16_t* pcm) {
  return SpeexDecode(decoder, byte_count, data, pcm);
}

QC_API void SpeexDecoderDispose(QcSpeexDecoder* decoder) {
  qc::guarded_void([&] { qc::release_speex_decoder(decoder_of(decoder)); });
}
