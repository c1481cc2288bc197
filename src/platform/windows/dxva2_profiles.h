// The accelerator's decoder devices by codec, the formats it names in its
// console lines, the configuration score and the device's behaviour flags:
// the rules the DXVA2 setup applies to what Direct3D and DXVA2 offer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/windows/d3d9_calls.h"

namespace qc::windows {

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

// The device's behaviour flags from the adapter capabilities, or from a
// failed capability query.
uint32_t behaviour_flags(bool caps_known, uint32_t device_caps);

}  // namespace qc::windows
