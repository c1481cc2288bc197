/*
 * Sends one synthesized speech signal through the library's audio calls and measures what each
 * costs and how much of the sound survives. The 48 kHz stereo float signal is resampled to 16 kHz
 * mono for a Speex round trip, while a 16-bit copy at the full rate goes through AAC and then
 * Opus. Times, packet counts, sizes and signal-to-noise ratios gather in the caller's AudioReport,
 * and the input and each result are written as WAV files. The resampler has to run before Speex,
 * which takes its output. The first failure ends the run with a text in error.
 */
#include "audio_road.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "progress.h"
#include "quelmo_codecs.h"
#include "speech_signal.h"
#include "wav_writer.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kSpeexRate = 16000;
constexpr int kSpeexFrame = 320;  // 20 ms wideband
constexpr int kSpeexQuality = 8;
// Serves both as the limit given to the encoder and as the size of the packet buffer, so the two
// cannot drift apart.
constexpr int kSpeexByteLimit = 200;

// The close function is a template argument, so the deleter holds no state. A unique_ptr does not
// call its deleter on null, so a failed open needs no cleanup.
template <typename T, void (*Close)(T*)>
struct Closer {
  void operator()(T* p) const { Close(p); }
};
using Resampler = std::unique_ptr<QcAudioResampler, Closer<QcAudioResampler, AudioResamplerClose>>;
using SpeexEncoder = std::unique_ptr<QcSpeexEncoder, Closer<QcSpeexEncoder, SpeexEncoderDispose>>;
using SpeexDecoder = std::unique_ptr<QcSpeexDecoder, Closer<QcSpeexDecoder, SpeexDecoderDispose>>;
using AudioCodec = std::unique_ptr<QcAudioCodec, Closer<QcAudioCodec, AudioCodec_CloseCodec>>;

// Dividing by 32768 maps the full 16-bit range into [-1, 1): -32768 becomes -1.0 and 16384 becomes
// 0.5.
std::vector<float> to_float(const std::vector<int16_t>& pcm) {
  std::vector<float> out(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) out[i] = pcm[i] / 32768.0f;
  return out;
}

std::vector<int16_t> to_s16(const std::vector<float>& samples) {
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    out[i] =
        static_cast<int16_t>(std::lround(std::clamp(samples[i] * 32767.0f, -32768.0f, 32767.0f)));
  }
  return out;
}

// 10 ms blocks of 48 kHz stereo float to 16 kHz mono 16-bit.
bool resample(const std::vector<float>& speech, AudioReport& rep, std::vector<int16_t>& out,
              std::string& error) {
  Resampler resampler(AudioResamplerOpen(kRate, kChannels, 32));
  if (!resampler) {
    error = "AudioResamplerOpen(48000 Hz, 2 channels, float) failed";
    return false;
  }
  // Counted in floats over both channels: 48000 / 100 * 2 = 960, or 3840 bytes. A tail shorter
  // than one block is left out.
  const size_t block = kRate / 100 * kChannels;
  const auto* bytes = reinterpret_cast<const uint8_t*>(speech.data());
  for (size_t at = 0; at + block <= speech.size(); at += block) {
    int16_t block_out[160] = {};  // the first block of a stream yields fewer samples
    bool ok;
    {
      // The inner braces end the timer right after the call, so the error check and the copying
      // stay out of the measured time. The other timed calls here do the same.
      Timed t(rep.resample);
      // The call takes the start of the whole signal and a byte offset. Since at counts floats, it
      // is multiplied by 4: the second block starts at 960 * 4 = 3840.
      ok = AudioResamplerAction10ms(resampler.get(), bytes, static_cast<int32_t>(at * 4),
                                    reinterpret_cast<uint8_t*>(block_out));
    }
    if (!ok) {
      error = "AudioResamplerAction10ms failed";
      return false;
    }
    // All 160 samples (10 ms at 16 kHz) are kept even when fewer were produced; the zeros from the
    // initializer fill the rest and every block keeps its length.
    out.insert(out.end(), block_out, block_out + 160);
  }
  return true;
}

// Each whole 320-sample frame adds one flag to sent and 320 samples to decoded, whether it was
// transmitted or not. The SNR depends on this, as it uses the flags to choose frames by position.
bool speex_round_trip(const std::vector<int16_t>& voice, AudioReport& rep,
                      std::vector<int16_t>& decoded, std::vector<bool>& sent, std::string& error) {
  // Wideband with VAD and noise suppression; gain control off so that the
  // SNR compares like with like.
  SpeexEncoder encoder(
      SpeexEncoderInitialize2(kSpeexRate, kSpeexFrame, kSpeexByteLimit, kSpeexQuality, 1, 1, 0));
  SpeexDecoder decoder(SpeexDecoderInitialize2(kSpeexRate, kSpeexFrame));
  if (!encoder || !decoder) {
    error = "SpeexEncoderInitialize2/SpeexDecoderInitialize2 failed (16000 Hz, 320 samples)";
    return false;
  }
  std::vector<int16_t> work(kSpeexFrame), out(kSpeexFrame);
  uint8_t packet[kSpeexByteLimit];
  for (size_t at = 0; at + kSpeexFrame <= voice.size(); at += kSpeexFrame) {
    // The encoder's preprocessor rewrites its input: give it a copy.
    std::copy_n(voice.begin() + static_cast<std::ptrdiff_t>(at), kSpeexFrame, work.begin());
    int32_t bytes;
    {
      Timed t(rep.speex.encode);
      bytes = SpeexEncode(encoder.get(), work.data(), packet);
    }
    ++rep.speex_frames;
    sent.push_back(bytes > 0);
    if (bytes == 0) {
      // Nothing is sent for silence; the receiver plays silence.
      ++rep.speex_dropped;
      // The zeros hold the place of the dropped frame; without them all later speech would move
      // 320 samples earlier against the input.
      decoded.insert(decoded.end(), kSpeexFrame, 0);
      continue;
    }
    ++rep.speex.packets;
    rep.speex.bytes += bytes;
    int32_t samples;
    {
      Timed t(rep.speex.decode);
      samples = SpeexDecode(decoder.get(), bytes, packet, out.data());
    }
    // Any other count would break the frame-for-frame match with the input, so it ends the run.
    if (samples != kSpeexFrame) {
      error = "SpeexDecode returned " + std::to_string(samples) + " samples, not 320";
      return false;
    }
    decoded.insert(decoded.end(), out.begin(), out.end());
  }
  return true;
}

// AAC (1024 samples per block) or Opus (960, 20 ms) of 48 kHz stereo.
bool codec_round_trip(int opus, const std::vector<int16_t>& pcm, RoundTrip& trip,
                      std::vector<int16_t>& decoded, std::string& error) {
  const char* name = opus ? "Opus" : "AAC";
  const int frame = opus ? 960 : 1024;
  AudioCodec encoder(AudioCodec_OpenEncoder(opus, kRate, kChannels, frame));
  AudioCodec decoder(AudioCodec_OpenDecoder(opus, kRate, kChannels, frame));
  if (!encoder || !decoder) {
    // The encoder is named if it failed, even when the decoder failed too.
    error = std::string("AudioCodec_Open") + (encoder ? "Decoder" : "Encoder") + " failed for " +
            name + " (48000 Hz, 2 channels, " + std::to_string(frame) + " samples)";
    return false;
  }
  // Samples over both channels: 2048 for AAC and 1920 for Opus. The encoder is given the size in
  // bytes, twice that for 16-bit samples.
  const size_t block = static_cast<size_t>(frame) * kChannels;
  // The AAC limit is per channel and is multiplied here; the Opus limit is used as it stands.
  std::vector<uint8_t> packet(opus ? QC_OPUS_MAX_PACKET_BYTES
                                   : QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL * kChannels);
  std::vector<int16_t> out(block);
  for (size_t at = 0; at + block <= pcm.size(); at += block) {
    int32_t length = 0;
    bool ok;
    {
      Timed t(trip.encode);
      ok = AudioCodec_Encode(encoder.get(), reinterpret_cast<const uint8_t*>(pcm.data() + at),
                             static_cast<int32_t>(block * 2), packet.data(), &length);
    }
    if (!ok) {
      error = std::string("AudioCodec_Encode failed (") + name + ")";
      return false;
    }
    if (length == 0) continue;  // AAC holds its first block back
    ++trip.packets;
    trip.bytes += length;
    int32_t out_length = 0;
    {
      Timed t(trip.decode);
      ok = AudioCodec_Decode(decoder.get(), packet.data(), length,
                             reinterpret_cast<uint8_t*>(out.data()), &out_length);
    }
    if (!ok) {
      error = std::string("AudioCodec_Decode failed (") + name + ")";
      return false;
    }
    // The decoder reports bytes, so half of that is the number of 16-bit samples: 4096 bytes give
    // 2048. Only what was reported is copied, not the whole buffer.
    decoded.insert(decoded.end(), out.begin(), out.begin() + out_length / 2);
  }
  // Decoded sound lags by the codec's priming: 1024 samples for AAC, 312
  // for Opus at 48 kHz. The SNR is taken at the best lag near it.
  const int lag = opus ? 312 : 1024;
  // The search covers 128 either side of the expected lag: 896 to 1152 for AAC, 184 to 440 for
  // Opus.
  trip.snr = aligned_snr(to_float(pcm), to_float(decoded), kChannels, lag - 128, lag + 128);
  return true;
}

// Turns the WAV writers' result, a text that is empty on success, into the bool and error pair
// used here. On success error is left untouched.
bool write(const std::string& error_text, std::string& error) {
  if (error_text.empty()) return true;
  error = error_text;
  return false;
}

}  // namespace

bool run_audio_road(const Options& o, AudioReport& rep, std::string& error) {
  Progress progress;
  rep.seconds = o.duration;
  progress.update("audio: synthesizing speech");
  const std::vector<float> speech = synthesize_speech(kRate, kChannels, o.duration);
  const std::string input_wav = o.out_dir + "/speech_48k_stereo.wav";
  if (!write(write_wav_float(input_wav, speech, kChannels, kRate), error)) return false;
  rep.files.push_back(input_wav + "  (input, 48 kHz stereo float)");

  std::vector<int16_t> voice;
  if (!resample(speech, rep, voice, error)) return false;
  const std::string resampled_wav = o.out_dir + "/resampled_16k_mono.wav";
  if (!write(write_wav_s16(resampled_wav, voice, 1, kSpeexRate), error)) return false;
  rep.files.push_back(resampled_wav + "  (after AudioResamplerAction10ms)");

  progress.update("audio: Speex");
  std::vector<int16_t> speex_out;
  std::vector<bool> sent;
  if (!speex_round_trip(voice, rep, speex_out, sent, error)) return false;
  // Judged on the frames that were sent: the dropped ones are silence by
  // design.
  rep.speex.snr = aligned_snr(to_float(voice), to_float(speex_out), 1, 0, 800, &sent, kSpeexFrame);
  const std::string speex_wav = o.out_dir + "/speex_decoded_16k_mono.wav";
  if (!write(write_wav_s16(speex_wav, speex_out, 1, kSpeexRate), error)) return false;
  rep.files.push_back(speex_wav + "  (after SpeexEncode and SpeexDecode)");

  // The codecs are fed and judged on this same 16-bit signal, so the rounding from float does not
  // count against them.
  const std::vector<int16_t> pcm = to_s16(speech);
  // The loop value is also the codec selector passed to the library: 0 for AAC, 1 for Opus.
  for (int opus = 0; opus <= 1; ++opus) {
    progress.update(opus ? "audio: Opus" : "audio: AAC");
    // Fresh for each codec, because the round trip appends to it.
    std::vector<int16_t> decoded;
    RoundTrip& trip = opus ? rep.opus : rep.aac;
    if (!codec_round_trip(opus, pcm, trip, decoded, error)) return false;
    const std::string wav =
        o.out_dir + (opus ? "/opus_decoded_48k_stereo.wav" : "/aac_decoded_48k_stereo.wav");
    if (!write(write_wav_s16(wav, decoded, kChannels, kRate), error)) return false;
    rep.files.push_back(wav +
                        (opus ? "  (after the Opus round trip)" : "  (after the AAC round trip)"));
  }
  progress.finish("audio: done");
  return true;
}
