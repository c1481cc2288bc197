// Private X servers for tests: Xvfb, or Xephyr nested in a window of one, on
// a display number the server picks itself (-displayfd), stopped by its own
// process id, never by name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace qc::test {

// A server process that told its display number on the pipe it was given.
class XServerProcess {
 public:
  ~XServerProcess();
  XServerProcess(const XServerProcess&) = delete;
  XServerProcess& operator=(const XServerProcess&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  // For the tests that freeze (SIGSTOP) or kill the server mid-call.
  pid_t pid() const { return pid_; }

  // Runs a program (no shell) with DISPLAY set to this server; returns its
  // exit status, or -1 when it could not run.
  int run(const std::vector<std::string>& argv) const;

 protected:
  // argv without the -displayfd option; env: extra "K=V" entries.
  XServerProcess(std::vector<std::string> argv, const std::vector<std::string>& env);

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What the server does when its last client leaves. The tests' servers
// never reset unless asked to; an X server's own default (Xvfb's, xvfb-run's,
// that of many kiosk and CI setups) is to reset, dropping every connection
// whose set-up it has not answered yet.
enum class ServerReset { never, when_last_client_leaves };

class XvfbServer : public XServerProcess {
 public:
  // screen: e.g. "1920x1080x24".
  explicit XvfbServer(const std::string& screen = "1280x720x24",
                      const std::vector<std::string>& extra_args = {},
                      ServerReset reset = ServerReset::never);
};

// Xephyr in a window of the parent server. Unlike Xvfb it sets its output's
// mode through RandR as it starts, as a desktop session does.
class XephyrServer : public XServerProcess {
 public:
  // screen: e.g. "640x480".
  XephyrServer(const XServerProcess& parent, const std::string& screen);
};

}  // namespace qc::test
