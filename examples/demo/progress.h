#pragma once

#include <chrono>
#include <string>

// One progress line: rewritten in place on a terminal, otherwise printed
// about once a second so that logs stay short.
class Progress {
 public:
  Progress();
  void update(const std::string& text);
  void finish(const std::string& text);

 private:
  bool terminal_;
  size_t last_length_ = 0;
  std::chrono::steady_clock::time_point last_;
};
