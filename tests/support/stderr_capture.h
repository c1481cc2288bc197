// Captures what the process writes to standard error (file descriptor 2)
// between construction and text().
#pragma once

#include <string>

namespace qc_test {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Stops capturing (once) and returns everything written meanwhile.
  std::string text();

 private:
  void stop();
  int saved_ = -1;
  int file_ = -1;
  std::string text_;
};

}  // namespace qc_test
