// The window decoder on the platform's own Direct3D 9 and DXVA2, with every
// object the backend makes counted until released. Under wine, where CI runs
// it, the device, the device manager and the decoder service open but the
// listing of decoder devices is not implemented: opening must then end with
// 2011 and its message, having given everything back. On Windows proper the
// decoder opens on the adapter.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "frame/last_error.h"
#include "platform/windows/d3d9_presenter.h"
#include "platform/windows/dxva2_decoder_service.h"
#include "quelmo_codecs.h"
#include "support/ffmpeg_log_capture.h"
#include "video_decode/window/window_decoder.h"

namespace {

using namespace qc;
using namespace qc::windows;

// Wine's ntdll exports wine_get_version and the one of Windows does not. ntdll is loaded in every
// process, so looking up its handle is enough and there is nothing to free.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

const D3d9Calls& real() {
  return real_d3d9_calls();
}

// Objects of the backend alive (libraries, interfaces, task-memory lists,
// surface and decoder references), and the calls to the decoder listing.
int g_live = 0;
// Lets the test tell that opening got as far as the listing, even when the listing itself fails.
int g_guid_listings = 0;

// Counts a returned object and passes it on, leaving out null, so a failed creation adds nothing.
// Pointers choose this overload, because the bool one would need a conversion.
template <typename T>
T* counted(T* made) {
  if (made) ++g_live;
  return made;
}
// For calls that report success as a bool. objects is more than 1 where a single call makes
// several.
bool counted(bool ok, int objects = 1) {
  if (ok) g_live += objects;
  return ok;
}

// Wraps each call that hands out something to be given back and its counterpart: making adds to
// g_live, giving back takes off. The copy of the real table keeps the remaining entries working. A
// new entry that makes or releases something needs wrapping on both sides, or the final count will
// not be 0.
D3d9Calls counting_calls() {
  D3d9Calls a = real();
  a.load_library = [](VideoLibraryName n) { return counted(real().load_library(n)); };
  a.free_library = [](VideoLibrary* l) { --g_live, real().free_library(l); };
  // Takes one off without looking at the pointer. A list freed twice, or freed though it was never
  // obtained, therefore drives the count below 0 and is noticed as well as a leak.
  a.free_task_memory = [](void* m) { --g_live, real().free_task_memory(m); };
  a.create_direct3d = [](VideoLibrary* l, uint32_t v) {
    return counted(real().create_direct3d(l, v));
  };
  a.release_direct3d = [](VideoDirect3D* d) { --g_live, real().release_direct3d(d); };
  a.create_device = [](VideoDirect3D* d, uint32_t adapter, uint64_t window, uint32_t flags,
                       PresentParameters* p, VideoDevice** device) {
    const DeviceCreateResult result = real().create_device(d, adapter, window, flags, p, device);
    // This call reports an enum rather than a bool, so counted() does not fit.
    if (result == DeviceCreateResult::kOk) ++g_live;
    return result;
  };
  a.release_device = [](VideoDevice* d) { --g_live, real().release_device(d); };
  a.create_device_manager = [](VideoLibrary* l, uint32_t* token, VideoDeviceManager** m) {
    return counted(real().create_device_manager(l, token, m));
  };
  a.release_device_manager = [](VideoDeviceManager* m) {
    --g_live, real().release_device_manager(m);
  };
  a.open_device_handle = [](VideoDeviceManager* m, VideoDeviceHandle* h) {
    return counted(real().open_device_handle(m, h));
  };
  a.close_device_handle = [](VideoDeviceManager* m, VideoDeviceHandle h) {
    --g_live, real().close_device_handle(m, h);
  };
  a.get_decoder_service = [](VideoDeviceManager* m, VideoDeviceHandle h, VideoDecoderService** s) {
    return counted(real().get_decoder_service(m, h, s));
  };
  a.release_decoder_service = [](VideoDecoderService* s) {
    --g_live, real().release_decoder_service(s);
  };
  a.get_decoder_guids = [](VideoDecoderService* s, uint32_t* n, VideoGuid** g) {
    // Counted before the real call, so a listing that fails still shows as reached.
    ++g_guid_listings;
    return counted(real().get_decoder_guids(s, n, g));
  };
  a.get_render_targets = [](VideoDecoderService* s, const VideoGuid& g, uint32_t* n, uint32_t** f) {
    return counted(real().get_render_targets(s, g, n, f));
  };
  a.get_decoder_configs = [](VideoDecoderService* s, const VideoGuid& g, const VideoDesc& d,
                             uint32_t* n, DecoderConfig** c) {
    return counted(real().get_decoder_configs(s, g, d, n, c));
  };
  a.create_surfaces = [](VideoDecoderService* s, uint32_t w, uint32_t h, uint32_t back,
                         uint32_t format, VideoSurface** surfaces) {
    // One call makes the back surfaces plus one: with back 19 the count rises by 20, and it takes
    // 20 releases to bring it down again.
    return counted(real().create_surfaces(s, w, h, back, format, surfaces), int(back) + 1);
  };
  // References are counted, not objects, so each added reference needs its own release.
  a.add_ref_surface = [](VideoSurface* s) { ++g_live, real().add_ref_surface(s); };
  a.release_surface = [](VideoSurface* s) { --g_live, real().release_surface(s); };
  a.create_decoder = [](VideoDecoderService* s, const VideoGuid& g, const VideoDesc& d,
                        const DecoderConfig& c, VideoSurface** surfaces, uint32_t n,
                        VideoDecoderObject** decoder) {
    return counted(real().create_decoder(s, g, d, c, surfaces, n, decoder));
  };
  a.add_ref_decoder = [](VideoDecoderObject* d) { ++g_live, real().add_ref_decoder(d); };
  a.release_decoder = [](VideoDecoderObject* d) { --g_live, real().release_decoder(d); };
  // Direct3D adds a reference to the back buffer it returns, so this counts as something to
  // release.
  a.get_back_buffer = [](VideoDevice* d) { return counted(real().get_back_buffer(d)); };
  return a;
}

// Built once on first use and kept until the process ends, so references to it stay valid however
// long they are held.
const D3d9Calls& counting() {
  static const D3d9Calls calls = counting_calls();
  return calls;
}

// The platform's presenter and decoder service, over the counting calls.
VideoDeviceApi counting_api() {
  // Static because the returned struct holds the addresses of both tables; locals would be gone
  // when the function returns.
  static const PresenterApi presenter = [] {
    PresenterApi p = d3d9_presenter();
    // Loads the libraries with the counting table in place of the platform's own.
    p.load_libraries = [](VideoLibraries** l) { return load_libraries_with(counting(), l); };
    return p;
  }();
  static const DecoderServiceApi service = [] {
    DecoderServiceApi s = dxva2_decoder_service();
    // The service table has its own entries for surface and decoder references. Left as they were,
    // they would change references without g_live noticing, and the balance would be wrong.
    s.add_ref_surface = counting().add_ref_surface;
    s.release_surface = counting().release_surface;
    s.add_ref_decoder = counting().add_ref_decoder;
    s.release_decoder = counting().release_decoder;
    return s;
  }();
  return {&service, &presenter};
}

class D3d9WindowDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    g_live = 0;
    g_guid_listings = 0;
    record_last_error(0);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuelmoCodecsTestWindow";
    // The result is not checked: the class is not unregistered between tests, so a later
    // registration in the same process fails and the window uses the class already there. If the
    // class is really missing, the ASSERT on the window reports it.
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0,
                              320, 240, nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  // Goes through uintptr_t, so that a 32-bit handle is widened with zeros.
  uint64_t window() const { return reinterpret_cast<uintptr_t>(window_); }

  HWND window_ = nullptr;
  const VideoDeviceApi api_ = counting_api();
  test::FfmpegLogCapture log_;
};

TEST_F(D3d9WindowDecoder, OpensOnTheAdapterOrFailsAtTheDecoderListingReleasingEverything) {
  for (int codec : {0, 1}) {
    SCOPED_TRACE(codec);
    // Reset for each codec, since exactly one listing is expected per open. g_live is left alone,
    // as it must already be back at 0.
    g_guid_listings = 0;
    log_.clear();
    WindowDecoder* object =
        open_window_decoder(api_, real_ffmpeg_calls(), window(), codec, 320, 240);
    // The Direct3D device, the device manager and the decoder service came
    // up: the listing of decoder devices was reached.
    EXPECT_EQ(g_guid_listings, 1);
    if (under_wine()) {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(last_error(), QC_ERROR_DECODER_GUIDS);
      EXPECT_EQ(log_.own_lines(),
                (std::vector<std::string>{"Failed to retrieve decoder device GUIDs\n",
                                          "Error creating the DXVA2 decoder\n"}));
    } else {
      ASSERT_NE(object, nullptr);
      release_window_decoder(object);
    }
    // Holds on both paths: after a failed open nothing may remain, and after a good one
    // release_window_decoder must have given everything back.
    EXPECT_EQ(g_live, 0);
  }
}

// The exported function takes no device table, so nothing is counted here; the result and the
// error code are what is compared with the test above.
TEST_F(D3d9WindowDecoder, ExportReportsTheSameOutcome) {
  QcVideoDecoder* decoder =
      VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(window_), 0, 0, 0, 320, 240, 0, 0);
  if (under_wine()) {
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(GetLastErrorCode(), QC_ERROR_DECODER_GUIDS);
  } else {
    EXPECT_NE(decoder, nullptr);
    VideoDecoderClose(decoder);
  }
}

}  // namespace
