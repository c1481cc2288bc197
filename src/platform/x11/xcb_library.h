// The X client libraries (XCB and the extensions the X11 backends use),
// loaded at run time so that the library itself never links X11: a machine
// without them simply cannot open the X11 backends.
//
// XCB rather than Xlib: Xlib's error handler is process-wide and its default
// exits the host application; XCB reports errors per request.
#pragma once

#include <X11/Xauth.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <memory>

#include "platform/runtime_library.h"

namespace qc::x11 {

// Each entry: the library it lives in, its symbol. Add to the lists as the
// backends need more calls.
#define QC_XCB_CORE_FUNCTIONS(X)         \
  X(xcb_connect)                         \
  X(xcb_connect_to_fd)                   \
  X(xcb_disconnect)                      \
  X(xcb_connection_has_error)            \
  X(xcb_get_setup)                       \
  X(xcb_setup_roots_iterator)            \
  X(xcb_screen_next)                     \
  X(xcb_setup_roots_length)              \
  X(xcb_setup_pixmap_formats)            \
  X(xcb_setup_pixmap_formats_length)     \
  X(xcb_depth_next)                      \
  X(xcb_depth_visuals)                   \
  X(xcb_depth_visuals_length)            \
  X(xcb_get_file_descriptor)             \
  X(xcb_flush)                           \
  X(xcb_generate_id)                     \
  X(xcb_poll_for_event)                  \
  X(xcb_poll_for_queued_event)           \
  X(xcb_wait_for_event)                  \
  X(xcb_poll_for_reply)                  \
  X(xcb_request_check)                   \
  X(xcb_discard_reply)                   \
  X(xcb_get_extension_data)              \
  X(xcb_prefetch_extension_data)         \
  X(xcb_get_window_attributes)           \
  X(xcb_get_window_attributes_reply)     \
  X(xcb_get_geometry)                    \
  X(xcb_get_geometry_reply)              \
  X(xcb_get_image)                       \
  X(xcb_get_image_reply)                 \
  X(xcb_get_image_data)                  \
  X(xcb_get_image_data_length)           \
  X(xcb_put_image)                       \
  X(xcb_put_image_checked)               \
  X(xcb_create_gc)                       \
  X(xcb_create_gc_checked)               \
  X(xcb_free_gc)                         \
  X(xcb_get_input_focus)                 \
  X(xcb_get_input_focus_reply)           \
  X(xcb_get_maximum_request_length)      \
  X(xcb_prefetch_maximum_request_length) \
  X(xcb_create_window)                   \
  X(xcb_map_window)                      \
  X(xcb_unmap_window)                    \
  X(xcb_destroy_window)                  \
  X(xcb_configure_window)

#define QC_XCB_SHM_FUNCTIONS(X)  \
  X(xcb_shm_query_version)       \
  X(xcb_shm_query_version_reply) \
  X(xcb_shm_attach)              \
  X(xcb_shm_attach_checked)      \
  X(xcb_shm_detach)              \
  X(xcb_shm_get_image)           \
  X(xcb_shm_get_image_reply)     \
  X(xcb_shm_put_image)

#define QC_XCB_DAMAGE_FUNCTIONS(X)  \
  X(xcb_damage_query_version)       \
  X(xcb_damage_query_version_reply) \
  X(xcb_damage_create)              \
  X(xcb_damage_create_checked)      \
  X(xcb_damage_destroy)             \
  X(xcb_damage_subtract)

#define QC_XCB_RANDR_FUNCTIONS(X)             \
  X(xcb_randr_query_version)                  \
  X(xcb_randr_query_version_reply)            \
  X(xcb_randr_select_input)                   \
  X(xcb_randr_get_monitors)                   \
  X(xcb_randr_get_monitors_reply)             \
  X(xcb_randr_get_monitors_monitors_iterator) \
  X(xcb_randr_monitor_info_next)

#define QC_XCB_XFIXES_FUNCTIONS(X) \
  X(xcb_xfixes_query_version)      \
  X(xcb_xfixes_query_version_reply)

// The X authority file, read for the cookie of a display.
#define QC_XAU_FUNCTIONS(X) \
  X(XauGetBestAuthByAddr)   \
  X(XauDisposeAuth)

#define QC_XCB_DECLARE_POINTER(name) decltype(&::name) name = nullptr;

// The loaded libraries and their entry points. The extension ids are data
// symbols, resolved like the functions.
struct XcbLibrary {
  platform::RuntimeLibrary core, shm, damage, randr, xfixes, xau;
  QC_XCB_CORE_FUNCTIONS(QC_XCB_DECLARE_POINTER)
  QC_XCB_SHM_FUNCTIONS(QC_XCB_DECLARE_POINTER)
  QC_XCB_DAMAGE_FUNCTIONS(QC_XCB_DECLARE_POINTER)
  QC_XCB_RANDR_FUNCTIONS(QC_XCB_DECLARE_POINTER)
  QC_XCB_XFIXES_FUNCTIONS(QC_XCB_DECLARE_POINTER)
  QC_XAU_FUNCTIONS(QC_XCB_DECLARE_POINTER)
  xcb_extension_t* shm_id = nullptr;
  xcb_extension_t* damage_id = nullptr;
  xcb_extension_t* randr_id = nullptr;
  xcb_extension_t* xfixes_id = nullptr;
};

#undef QC_XCB_DECLARE_POINTER

// Loads libxcb and its extension libraries and resolves every entry point.
// Returns null when any is missing, what was loaded unloaded again: the
// missing library is then named in the log at error level and in
// platform::last_library_failure(), and the last error code is
// QC_ERROR_LIBRARY_MISSING.
std::unique_ptr<XcbLibrary> load_xcb_library();

// Connects to the display named by DISPLAY, waiting for the server at most
// kDisplayTimeoutMs (display_wait.h) for the connection and its set-up;
// null when it fails or the server does not answer in time. libXau's
// XauFileName keeps the authority file's name in one static buffer that it
// frees and refills, so two connects at once race on it: every connection
// the library makes goes through here, one at a time.
xcb_connection_t* connect_to_display(const XcbLibrary& xcb);

// An X id as the 64-bit window handle carries it: X ids are non-zero and use
// at most 29 bits. Anything else cannot name a window of any display.
inline bool is_plausible_x_id(uint64_t value) {
  return value != 0 && value < (1ull << 29);
}

}  // namespace qc::x11
