// The accelerator's decoder devices by codec, the formats it names in its
// console lines, and the pool rules (configuration score, surface alignment
// and count) that the decoder setup applies to what the device offers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/video_device.h"

namespace qc {

struct DecoderProfile {
  const char* name;
  VideoGuid guid;
  AVCodecID codec;
};

// Searched from the top: the first row for the codec that the device offers
// with NV12 output wins.
std::span<const DecoderProfile> decoder_profile_table();

inline constexpr VideoGuid kModeH264F = {
    0x1b81be69, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
inline constexpr VideoGuid kModeH264E = {
    0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
inline constexpr VideoGuid kModeIntelH264E = {
    0x604f8e68, 0x4951, 0x4c54, {0x88, 0xfe, 0xab, 0xd2, 0x5c, 0x15, 0xb3, 0xd6}};
inline constexpr VideoGuid kModeHevcMain = {
    0x5b11d51b, 0x2f4c, 0x4452, {0xbc, 0xc3, 0x09, 0xf2, 0xa1, 0x16, 0x0c, 0xc0}};
inline constexpr VideoGuid kModeHevcMain10 = {
    0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}};

struct D3dFormatName {
  const char* name;
  uint32_t format;
  AVPixelFormat pixel_format;
};

// The first row naming `format`, or null.
const D3dFormatName* find_d3d_format(uint32_t format);

// A configuration's score for the codec: 0 when it cannot be used.
int score_decoder_config(const DecoderConfig& config, AVCodecID codec);

// The index of the configuration with the highest score (the first of equal
// ones), or nothing when none scores.
std::optional<size_t> choose_decoder_config(std::span<const DecoderConfig> configs,
                                            AVCodecID codec);

int surface_alignment(AVCodecID codec);
int surface_count(AVCodecID codec, int thread_count, int active_thread_type);

// The adapter ordinal a device name stands for: its leading decimal integer
// (after blanks and a sign), 0 when it has none.
int adapter_from_device_name(const char* name);

// The device's behaviour flags from the adapter capabilities, or from a
// failed capability query.
uint32_t behaviour_flags(bool caps_known, uint32_t device_caps);

}  // namespace qc
