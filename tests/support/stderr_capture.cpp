/*
 * Points descriptor 2 at an unlinked temporary file, then restores the descriptor and reads the
 * file back into a string.
 */
#include "support/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qc_test {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char name[] = "/tmp/qc_stderr_XXXXXX";
  file_ = mkstemp(name);
  if (file_ < 0) return;
  unlink(name);
  saved_ = dup(STDERR_FILENO);
  dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  stop();
}

void StderrCapture::stop() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  // The captured writes left the file offset at their end, so reading needs a rewind first.
  lseek(file_, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got;
  while ((got = read(file_, buffer, sizeof buffer)) > 0)
    text_.append(buffer, static_cast<size_t>(got));
  close(file_);
  file_ = -1;
}

std::string StderrCapture::text() {
  stop();
  return text_;
}

}  // namespace qc_test
