/*
 * Holds the fixed preferences for setting up DXVA2 decoding and applies them to what the driver
 * reports. Two constant tables pair decoder devices with codecs and formats with names; the
 * remaining functions are pure calculations on their arguments. Configurations are scored one by
 * one, and the selection keeps the best score.
 */
#include "platform/windows/dxva2_profiles.h"

namespace qc::windows {

namespace {

constexpr VideoGuid kModeMpeg2Vld = {
    0xee27417f, 0x5e28, 0x4e65, {0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9}};
constexpr VideoGuid kModeMpeg2and1Vld = {
    0x86695f12, 0x340e, 0x4f04, {0x9f, 0xd3, 0x92, 0x53, 0xdd, 0x32, 0x74, 0x60}};
constexpr VideoGuid kModeVc1D2010 = {
    0x1b81bea4, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
constexpr VideoGuid kModeVc1D = {
    0x1b81bea3, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
constexpr VideoGuid kModeVp9Profile0 = {
    0x463707f8, 0xa1d0, 0x4585, {0x87, 0x6d, 0x83, 0xaa, 0x6d, 0x60, 0xb8, 0x9e}};

// Row order is preference: for VC-1 the D2010 device is tried before the plain one. Lookup
// compares the codec id exactly, so a device serving both VC1 and WMV3 needs a row for each.
constexpr DecoderProfile kModes[] = {
    {"DXVA2_ModeMPEG2_VLD", kModeMpeg2Vld, AV_CODEC_ID_MPEG2VIDEO},
    {"DXVA2_ModeMPEG2and1_VLD", kModeMpeg2and1Vld, AV_CODEC_ID_MPEG2VIDEO},
    {"DXVA2_ModeH264_F", kModeH264F, AV_CODEC_ID_H264},
    {"DXVA2_ModeH264_E", kModeH264E, AV_CODEC_ID_H264},
    {"DXVADDI_Intel_ModeH264_E", kModeIntelH264E, AV_CODEC_ID_H264},
    {"DXVA2_ModeVC1_D2010", kModeVc1D2010, AV_CODEC_ID_VC1},
    {"DXVA2_ModeVC1_D2010", kModeVc1D2010, AV_CODEC_ID_WMV3},
    {"DXVA2_ModeVC1_D", kModeVc1D, AV_CODEC_ID_VC1},
    {"DXVA2_ModeVC1_D", kModeVc1D, AV_CODEC_ID_WMV3},
    {"DXVA2_ModeHEVC_VLD_Main", kModeHevcMain, AV_CODEC_ID_HEVC},
    {"DXVA2_ModeHEVC_VLD_Main10", kModeHevcMain10, AV_CODEC_ID_HEVC},
    {"DXVA2_ModeVP9_VLD_Profile0", kModeVp9Profile0, AV_CODEC_ID_VP9},
};

constexpr D3dFormatName kFormats[] = {
    {"YV12", kFormatYv12, AV_PIX_FMT_YUV420P},
    {"NV12", kFormatNv12, AV_PIX_FMT_NV12},
};

}  // namespace

std::span<const DecoderProfile> decoder_profile_table() {
  return kModes;
}

const D3dFormatName* find_d3d_format(uint32_t format) {
  for (const auto& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// Being unencrypted adds 16, which outweighs the bitstream kind: for H.264, raw kind 2 unencrypted
// scores 18, kind 1 unencrypted 17, and kind 2 with encryption just 2. Kind 2 with another codec
// scores 0.
int score_decoder_config(const DecoderConfig& config, AVCodecID codec) {
  int score = 0;
  if (config.bitstream_raw == 1) {
    score = 1;
  } else if (config.bitstream_raw == 2 && codec == AV_CODEC_ID_H264) {
    score = 2;
  } else {
    return 0;
  }
  if (config.bitstream_encryption == kNoEncryptGuid) score += 16;
  return score;
}

std::optional<size_t> choose_decoder_config(std::span<const DecoderConfig> configs,
                                            AVCodecID codec) {
  std::optional<size_t> best;
  int best_score = 0;
  for (size_t i = 0; i < configs.size(); ++i) {
    const int score = score_decoder_config(configs[i], codec);
    // Strictly greater, starting from 0, so unusable configurations are never picked and ties keep
    // the earlier one: scores 0, 17, 17 give index 1.
    if (score > best_score) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

// Direct3D 9 wants exactly one vertex processing mode, so hardware is requested only when the
// capabilities are known to include it. A failed query also leaves out the FPU flag.
uint32_t behaviour_flags(bool caps_known, uint32_t device_caps) {
  if (!caps_known) return kCreateSoftwareVertexProcessing | kCreateMultithreaded;
  if (device_caps & kDevCapsHwTransformAndLight) {
    return kCreateHardwareVertexProcessing | kCreateMultithreaded | kCreateFpuPreserve;
  }
  return kCreateSoftwareVertexProcessing | kCreateMultithreaded | kCreateFpuPreserve;
}

}  // namespace qc::windows
