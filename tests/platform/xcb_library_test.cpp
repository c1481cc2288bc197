// The X client libraries load at run time and talk to a private X server.
#include "platform/x11/xcb_library.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/xvfb_server.h"

namespace {

TEST(XcbLibrary, LoadsAndConnectsToAPrivateServer) {
  qc::test::XvfbServer server("640x480x24");
  ASSERT_TRUE(server.ok());
  auto xcb = qc::x11::load_xcb_library();
  ASSERT_NE(xcb, nullptr) << qc::platform::last_library_failure().describe();
  // xcb_connect returns an object even when it fails, so the error is asked for separately.
  xcb_connection_t* connection = xcb->xcb_connect(server.display().c_str(), nullptr);
  ASSERT_EQ(xcb->xcb_connection_has_error(connection), 0);
  // The screen data belongs to the connection and must be read before the disconnect.
  const xcb_screen_t* screen = xcb->xcb_setup_roots_iterator(xcb->xcb_get_setup(connection)).data;
  EXPECT_EQ(screen->width_in_pixels, 640);
  EXPECT_EQ(screen->height_in_pixels, 480);
  xcb->xcb_disconnect(connection);
}

TEST(XcbLibrary, PlausibleXIds) {
  EXPECT_FALSE(qc::x11::is_plausible_x_id(0));
  EXPECT_TRUE(qc::x11::is_plausible_x_id(0x200001));
  EXPECT_FALSE(qc::x11::is_plausible_x_id(1ull << 29));
  // The low 32 bits are 0x200001, accepted above, so a check on a shortened value would wrongly
  // pass.
  EXPECT_FALSE(qc::x11::is_plausible_x_id(0x100000000200001ull));
}

}  // namespace
