#include "support/x_silent_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qc::test {

SilentXDisplay::SilentXDisplay() {
  // A number no server of this machine uses: its file and abstract socket
  // are both free.
  for (int number = 700; number < 800 && fd_ < 0; ++number) {
    char path[64];
    const int path_length = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%d", number);
    if (access(path, F_OK) == 0) continue;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // The abstract name: a leading NUL, no trailing one.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path, size_t(path_length));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path_length);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 64) == 0) {
      fd_ = fd;
      char name[16];
      std::snprintf(name, sizeof name, ":%d", number);
      display_ = name;
    } else {
      close(fd);
    }
  }
}

SilentXDisplay::~SilentXDisplay() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace qc::test
