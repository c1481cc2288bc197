// A private headless Wayland desktop for tests: sway, PipeWire, WirePlumber
// and the ScreenCast portal, brought up by scripts/wayland-rig.sh in a
// folder of its own and stopped by the pids it wrote, never by name.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qc::test {

class WaylandDesktop {
 public:
  // size: the output's "WIDTHxHEIGHT"; it starts painted red (0xff0000).
  // stock_portal: Debian's xdg-desktop-portal-wlr as installed, which refuses
  // to start a screencast on a compositor without a GPU.
  explicit WaylandDesktop(const std::string& size = "640x480", bool stock_portal = false);
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  bool ok() const { return running_; }
  // The rig could not run here (its packages are missing); why, in why().
  bool unavailable() const { return unavailable_; }
  const std::string& why() const { return why_; }

  // Makes this desktop the session of the test process, as a Wayland login
  // would: WAYLAND_DISPLAY, XDG_SESSION_TYPE, XDG_RUNTIME_DIR and the session
  // bus; DISPLAY unset. leave() (and the destructor) puts back what was.
  void enter();
  void leave();

  // Runs swaymsg against this desktop's sway; returns its exit status.
  int swaymsg(const std::vector<std::string>& args) const;
  // Paints the output's background one colour (0xRRGGBB).
  bool paint(uint32_t rgb) const;

  // What the wlroots portal has logged so far.
  std::string portal_log() const;
  // Sends `signal` to xdg-desktop-portal, the service the library talks to
  // (SIGSTOP: it stops answering; SIGCONT: it goes on). False when it is not
  // running.
  bool signal_portal(int signal) const;

  // Stops every process of the desktop now.
  void stop();

 private:
  std::string dir_;
  std::string script_;
  bool running_ = false;
  bool unavailable_ = false;
  std::string why_;
  std::vector<std::pair<std::string, std::string>> env_;  // from the rig
  std::vector<std::pair<std::string, std::string>> saved_;
  bool entered_ = false;
};

}  // namespace qc::test
