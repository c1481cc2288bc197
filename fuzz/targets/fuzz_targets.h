// Fuzz target bodies. Each drives one family's exports with one input and
// stops the process on any broken promise of the public header; the libFuzzer
// programs and the regression test run the same bodies on the same inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qc_fuzz {

// A body returns how many calls gave output (a block of PCM, a frame of
// samples, a picture), so that a test can tell a seed that really decodes
// from one that is refused before it reaches the codec.
using Body = size_t (*)(const uint8_t* data, size_t size);

struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
  bool gives_output = true;  // false for streams meant to be refused or damaged
};
using SeedMaker = std::vector<Seed> (*)();

struct Target {
  const char* name;  // of the fuzzer program (<name>_fuzzer) and of its seed folder
  Body body;
  SeedMaker seeds;
};

std::span<const Target> all_targets();

size_t audio_decode(const uint8_t* data, size_t size);
std::vector<Seed> audio_decode_seeds();

size_t speex_decode(const uint8_t* data, size_t size);
std::vector<Seed> speex_decode_seeds();

size_t convert(const uint8_t* data, size_t size);
std::vector<Seed> convert_seeds();

size_t video_decode_h264(const uint8_t* data, size_t size);
std::vector<Seed> video_decode_h264_seeds();
size_t video_decode_hevc(const uint8_t* data, size_t size);
std::vector<Seed> video_decode_hevc_seeds();

size_t window_decode_h264(const uint8_t* data, size_t size);
std::vector<Seed> window_decode_h264_seeds();
size_t window_decode_hevc(const uint8_t* data, size_t size);
std::vector<Seed> window_decode_hevc_seeds();

size_t mjpeg_decode(const uint8_t* data, size_t size);
std::vector<Seed> mjpeg_decode_seeds();

// Prints the broken promise and aborts, so that libFuzzer keeps the input.
[[noreturn]] void broken_promise(const char* condition, const char* file, int line);

}  // namespace qc_fuzz

#define QC_FUZZ_CHECK(condition)                                                 \
  do {                                                                           \
    if (!(condition)) ::qc_fuzz::broken_promise(#condition, __FILE__, __LINE__); \
  } while (0)
