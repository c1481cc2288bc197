// Libraries opened through the dynamic loader (dlopen, dlsym).
#include <dlfcn.h>

#include <utility>

#include "platform/runtime_library.h"

namespace qc::platform {

namespace {

std::string loader_reason() {
  // dlerror's text is this thread's own and cleared by reading it.
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

void LibraryCloser::operator()(void* handle) const noexcept {
  if (handle) dlclose(handle);
}

RuntimeLibrary RuntimeLoader::open(const char* soname) {
  RuntimeLibrary library;
  library.soname = soname;
  if (failed_) return library;
  library.handle.reset(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
  if (!library) fail({soname, {}, loader_reason()});
  return library;
}

void* RuntimeLoader::find(const RuntimeLibrary& library, const char* symbol) {
  if (failed_ || !library) return nullptr;
  dlerror();
  void* address = dlsym(library.handle.get(), symbol);
  if (!address) fail({library.soname, symbol, loader_reason()});
  return address;
}

void RuntimeLoader::fail(LibraryFailure failure) {
  failed_ = true;
  failure_ = std::move(failure);
  this_threads_library_failure() = failure_;
}

}  // namespace qc::platform
