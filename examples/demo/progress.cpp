/*
 * Keeps a status line on stdout and drops updates that follow the last printed one too closely:
 * within 0.1 s on a terminal, 1 s elsewhere. finish is not throttled, so the closing text always
 * gets printed.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

Progress::Progress()
    : terminal_(isatty(STDOUT_FILENO) != 0), last_(std::chrono::steady_clock::now()) {}

void Progress::update(const std::string& text) {
  const auto now = std::chrono::steady_clock::now();
  const double since = std::chrono::duration<double>(now - last_).count();
  if (terminal_) {
    if (since < 0.1) return;
    // Spaces cover the tail of a longer previous line: 35 characters after 40 need 5.
    const size_t pad = last_length_ > text.size() ? last_length_ - text.size() : 0;
    std::printf("\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    last_length_ = text.size();
  } else {
    if (since < 1.0) return;
    std::printf("%s\n", text.c_str());
  }
  std::fflush(stdout);
  last_ = now;
}

void Progress::finish(const std::string& text) {
  if (terminal_) {
    const size_t pad = last_length_ > text.size() ? last_length_ - text.size() : 0;
    std::printf("\r%s%*s\n", text.c_str(), static_cast<int>(pad), "");
  } else {
    std::printf("%s\n", text.c_str());
  }
  std::fflush(stdout);
}
