// A private X server for tests: Xvfb on a display number it picks itself
// (-displayfd), stopped by its own process id, never by name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qc::test {

class XvfbServer {
 public:
  // screen: e.g. "1920x1080x24". Starts the server; ok() tells if it runs.
  explicit XvfbServer(const std::string& screen = "1280x720x24",
                      const std::vector<std::string>& extra_args = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

  // Runs a program (no shell) with DISPLAY set to this server; returns its
  // exit status, or -1 when it could not run.
  int run(const std::vector<std::string>& argv) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs argv (no shell) with the given extra environment entries ("K=V");
// returns the exit status, or -1.
int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

}  // namespace qc::test
