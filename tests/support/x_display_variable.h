// Sets DISPLAY for one test and puts the old value back.
#pragma once

#include <string>

namespace qc::test {

class DisplayVariable {
 public:
  explicit DisplayVariable(const std::string& display);
  ~DisplayVariable();
  DisplayVariable(const DisplayVariable&) = delete;
  DisplayVariable& operator=(const DisplayVariable&) = delete;

 private:
  std::string saved_;
  bool was_set_ = false;
};

}  // namespace qc::test
