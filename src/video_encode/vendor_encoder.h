// The encoder-name table: a GpuVendor code and a codec selector name a vendor
// hardware encoder. Codes 2 (NVIDIA), 3 (Intel) and 4 (AMD) are the hardware
// codes; every other code means the software encoder and names nothing.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qc {

enum GpuVendor : int {
  kGpuVendorOther = 0,
  kGpuVendorMicrosoft = 1,
  kGpuVendorNvidia = 2,
  kGpuVendorIntel = 3,
  kGpuVendorAmd = 4,
};

inline bool is_hardware_vendor(int vendor) {
  return vendor == kGpuVendorNvidia || vendor == kGpuVendorIntel || vendor == kGpuVendorAmd;
}

// The FFmpeg encoder name for a hardware code (codec 0 is H.264, any other
// value HEVC), or null for a code without a name.
const char* vendor_encoder_name(int vendor, int codec);

// The encoder of that name in this FFmpeg build, or null when the code has no
// name or the build lacks the encoder. Used at opening and at every hardware
// restart; goes through the lookup installed below.
const AVCodec* find_vendor_encoder(int vendor, int codec);

// The table lookup itself (avcodec_find_encoder_by_name on the table's name).
const AVCodec* find_vendor_encoder_by_table(int vendor, int codec);

// Seam for tests: replaces the lookup (null restores the table) and returns
// the one it replaced. Lets a test name a software encoder for a vendor code
// so that the hardware-only logic runs against a real encoder.
using VendorEncoderLookup = const AVCodec* (*)(int vendor, int codec);
VendorEncoderLookup set_vendor_encoder_lookup(VendorEncoderLookup lookup);

}  // namespace qc
