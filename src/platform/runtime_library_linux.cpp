#include <dlfcn.h>

#include <utility>

#include "frame/last_error.h"
#include "platform/runtime_library.h"
#include "quelmo_codecs.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qc::platform {

namespace {

thread_local LibraryFailure t_last_failure;
thread_local OpeningLibraryNotes* t_notes = nullptr;

std::string loader_reason() {
  // dlerror's text is this thread's own and cleared by reading it.
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

std::string LibraryFailure::describe() const {
  if (symbol.empty()) return "cannot load " + library + " (" + reason + ")";
  return library + " lacks " + symbol + " (" + reason + ")";
}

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
  t_last_failure = failure_;
}

const LibraryFailure& last_library_failure() {
  return t_last_failure;
}

void report_missing_library(const LibraryFailure& failure, const char* feature, bool error) {
  av_log(nullptr, error ? AV_LOG_ERROR : AV_LOG_WARNING, "%s unavailable: %s\n", feature,
         failure.describe().c_str());
  t_last_failure = failure;
  if (error) {
    record_last_error(QC_ERROR_LIBRARY_MISSING);
  } else if (t_notes) {
    t_notes->missing_ = true;
  }
}

OpeningLibraryNotes::OpeningLibraryNotes() : outer_(t_notes) {
  t_notes = this;
}

OpeningLibraryNotes::~OpeningLibraryNotes() {
  t_notes = outer_;
}

void OpeningLibraryNotes::opening_failed() const {
  if (missing_) record_last_error(QC_ERROR_LIBRARY_MISSING);
}

}  // namespace qc::platform
