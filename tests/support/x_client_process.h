// An X client in a process of its own, as another program on the desktop
// would be: forked, it connects, does its work through its own connection
// and stays connected until the object goes, then exits. While it lives the
// server has a client; once it is gone, it may have none.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/x_desktop.h"

namespace qc::test {

class XClientProcess {
 public:
  // work runs in the child on a connected XDesktop; what it returns is
  // value(). The constructor returns once work is done.
  XClientProcess(const std::string& display, const std::function<uint32_t(XDesktop&)>& work);
  ~XClientProcess();
  XClientProcess(const XClientProcess&) = delete;
  XClientProcess& operator=(const XClientProcess&) = delete;

  bool ok() const { return ok_; }
  uint32_t value() const { return value_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;  // the child lives until this end of its pipe closes
  bool ok_ = false;
  uint32_t value_ = 0;
};

}  // namespace qc::test
