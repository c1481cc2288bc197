// The built shared library as a client sees it: loaded by path, its exports
// bound by name, and the names its export table holds. One implementation
// per system (shared_library_linux.cpp, shared_library_windows.cpp).
#pragma once

#include <set>
#include <string>

namespace qc::test {

class SharedLibrary {
 public:
  // Loads the library; ok() tells if it loaded, error() why not.
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The address of an exported function, or null.
  void* symbol(const char* name) const;

  template <typename Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

  // Every name in the library's table of exports.
  std::set<std::string> exported_names() const;

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace qc::test
