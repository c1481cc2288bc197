// Owning wrappers for Speex objects, so that every early return of an
// initialize call releases what it made.
#pragma once

#include <speex/speex.h>
#include <speex/speex_bits.h>
#include <speex/speex_preprocess.h>

#include <memory>

namespace qc {

struct SpeexEncoderStateDeleter {
  void operator()(void* state) const noexcept { speex_encoder_destroy(state); }
};
struct SpeexDecoderStateDeleter {
  void operator()(void* state) const noexcept { speex_decoder_destroy(state); }
};
struct SpeexPreprocessDeleter {
  void operator()(SpeexPreprocessState* state) const noexcept {
    speex_preprocess_state_destroy(state);
  }
};

using SpeexEncoderStatePtr = std::unique_ptr<void, SpeexEncoderStateDeleter>;
using SpeexDecoderStatePtr = std::unique_ptr<void, SpeexDecoderStateDeleter>;
using SpeexPreprocessPtr = std::unique_ptr<SpeexPreprocessState, SpeexPreprocessDeleter>;

// A bit buffer that is destroyed only once it was initialised.
struct SpeexBitBuffer {
  SpeexBits bits{};
  bool ready = false;

  SpeexBitBuffer() = default;
  SpeexBitBuffer(const SpeexBitBuffer&) = delete;
  SpeexBitBuffer& operator=(const SpeexBitBuffer&) = delete;
  ~SpeexBitBuffer() { reset(); }

  void init() noexcept {
    speex_bits_init(&bits);
    ready = true;
  }
  void reset() noexcept {
    if (ready) speex_bits_destroy(&bits);
    ready = false;
  }
};

}  // namespace qc
