/*
 * Resolves a vendor code and codec selector to an FFmpeg encoder through one process-wide lookup,
 * using the name table while none is installed.
 */
#include "video_encode/vendor_encoder.h"

#include <atomic>

namespace qc {

namespace {

std::atomic<VendorEncoderLookup> g_lookup{nullptr};

}  // namespace

const char* vendor_encoder_name(int vendor, int codec) {
  const bool h264 = codec == 0;
  switch (vendor) {
    case kGpuVendorNvidia:
      return h264 ? "h264_nvenc" : "hevc_nvenc";
    case kGpuVendorIntel:
      return h264 ? "h264_qsv" : "hevc_qsv";
    case kGpuVendorAmd:
      return h264 ? "h264_amf" : "hevc_amf";
    default:
      return nullptr;
  }
}

const AVCodec* find_vendor_encoder_by_table(int vendor, int codec) {
  const char* name = vendor_encoder_name(vendor, codec);
  return name ? avcodec_find_encoder_by_name(name) : nullptr;
}

const AVCodec* find_vendor_encoder(int vendor, int codec) {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // it.
  const VendorEncoderLookup lookup = g_lookup.load(std::memory_order_acquire);
  return lookup ? lookup(vendor, codec) : find_vendor_encoder_by_table(vendor, codec);
}

VendorEncoderLookup set_vendor_encoder_lookup(VendorEncoderLookup lookup) {
  // Passing the returned value back later, null included, reinstates the earlier lookup.
  return g_lookup.exchange(lookup, std::memory_order_acq_rel);
}

}  // namespace qc
