/*
 * Loads a library with dlopen and looks symbols up through the handle, which the destructor
 * closes. The export list instead comes from running nm on the file at the stored path, so it does
 * not use the handle.
 */
#include <dlfcn.h>

#include <cstdio>

#include "support/shared_library.h"

namespace qc::test {

SharedLibrary::SharedLibrary(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = dlerror();
}

SharedLibrary::~SharedLibrary() {
  if (handle_) dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

// The dynamic symbol table as binutils reads it from the file.
std::set<std::string> SharedLibrary::exported_names() const {
  const std::string command = "nm -D --defined-only --format=posix '" + path_ + "' 2>/dev/null";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string name(buffer);
    // The name is the first field: "foo T 1a0 20" gives "foo".
    names.insert(name.substr(0, name.find(' ')));
  }
  pclose(pipe);
  return names;
}

}  // namespace qc::test
