// The decoder exports are in the library by name, as a managed client binds
// them (the export-set test checks that the library exports exactly what the
// header declares).
#include <gtest/gtest.h>

#include "support/shared_library.h"

namespace {

TEST(DecoderExports, EveryNameResolves) {
  qc::test::SharedLibrary library(QC_SHARED_LIBRARY_PATH);
  ASSERT_TRUE(library.ok()) << library.error();
  for (const char* name :
       {"VideoDecoderOpen2", "VideoDecoderOpen", "VideoDecode", "VideoDecodeToRGBA32",
        "VideoDecoderClose", "VideoDecoderChangeRenderRegion", "VideoDecoderChangeDxva2HWND",
        "VideoDecoderRefresh", "OpenMJpegDecoder", "DecodeMJpegToRGB", "DecodeMJpegToRGBA32",
        "CloseMJpegDecoder"}) {
    EXPECT_NE(library.symbol(name), nullptr) << name;
  }
}

}  // namespace
