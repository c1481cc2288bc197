// A display that takes connections and never answers them, as a hung X
// server does: a listening socket under the X socket name of an unused
// display number, in the abstract namespace (where clients look first), so
// that no file is left behind. Connections wait in its backlog unaccepted.
#pragma once

#include <string>

namespace qc::test {

class SilentXDisplay {
 public:
  SilentXDisplay();
  ~SilentXDisplay();
  SilentXDisplay(const SilentXDisplay&) = delete;
  SilentXDisplay& operator=(const SilentXDisplay&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& display() const { return display_; }  // ":N"

 private:
  int fd_ = -1;
  std::string display_;
};

}  // namespace qc::test
