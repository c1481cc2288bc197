// The decoder exports are in the library by name, as a managed client binds
// them (the export-set test checks that the library exports exactly what the
// header declares).
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(DecoderExports, EveryNameResolves) {
  void* library = dlopen(QC_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name :
       {"VideoDecoderOpen2", "VideoDecoderOpen", "VideoDecode", "VideoDecodeToRGBA32",
        "VideoDecoderClose", "VideoDecoderChangeRenderRegion", "VideoDecoderChangeDxva2HWND",
        "VideoDecoderRefresh", "OpenMJpegDecoder", "DecodeMJpegToRGB", "DecodeMJpegToRGBA32",
        "CloseMJpegDecoder"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  dlclose(library);
}

}  // namespace
