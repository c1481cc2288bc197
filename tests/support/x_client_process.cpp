#include "support/x_client_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qc::test {

namespace {

// A connection made as the server resets (its last client just left) may be
// dropped with the reset: the child asks again, as a user's program would be
// started again.
[[noreturn]] void serve(const std::string& display, const std::function<uint32_t(XDesktop&)>& work,
                        int result, int hold) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    XDesktop desktop(display);
    if (!desktop.ok()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const uint32_t value = work(desktop);
    if (write(result, &value, sizeof value) != sizeof value) _exit(1);
    char byte;
    while (read(hold, &byte, 1) > 0) {
    }
    _exit(0);
  }
  _exit(1);
}

}  // namespace

XClientProcess::XClientProcess(const std::string& display,
                               const std::function<uint32_t(XDesktop&)>& work) {
  int result[2];
  int hold[2];
  if (pipe2(result, O_CLOEXEC) != 0) return;
  if (pipe2(hold, O_CLOEXEC) != 0) {
    close(result[0]);
    close(result[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(result[0]);
    close(hold[1]);
    serve(display, work, result[1], hold[0]);
  }
  close(result[1]);
  close(hold[0]);
  hold_ = hold[1];
  if (pid_ > 0) {
    pollfd p{result[0], POLLIN, 0};
    ok_ = poll(&p, 1, 10000) > 0 && read(result[0], &value_, sizeof value_) == sizeof value_;
  }
  close(result[0]);
}

XClientProcess::~XClientProcess() {
  close(hold_);
  if (pid_ <= 0) return;
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace qc::test
