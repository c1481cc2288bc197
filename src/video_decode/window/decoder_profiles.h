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

// The device's behaviour flags from the adapter capabilities, or from a
// failed capability query.
uint32_t behaviour_flags(bool caps_known, uint32_t device_caps);

}  // namespace qc
