/*
 * Swaps DISPLAY in the process environment for the object's lifetime, telling a variable that was
 * empty from one that was unset.
 */
#include "support/x_display_variable.h"

#include <cstdlib>

namespace qc::test {

DisplayVariable::DisplayVariable(const std::string& display) {
  if (const char* old = std::getenv("DISPLAY")) {
    saved_ = old;
    was_set_ = true;
  }
  setenv("DISPLAY", display.c_str(), 1);
}

DisplayVariable::~DisplayVariable() {
  if (was_set_) {
    setenv("DISPLAY", saved_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace qc::test
