// System libraries opened at run time, so that the library links none of
// them: a machine without one lacks the feature that needs it, and says
// which library it lacked. One loader opens them by soname, resolves their
// entry points and keeps the first failure with the system loader's reason.
#pragma once

#include <memory>
#include <string>

namespace qc::platform {

// Why a library could not be used: its soname, the entry point it lacks
// (empty when the library itself did not load) and the system loader's
// reason.
struct LibraryFailure {
  std::string library;
  std::string symbol;
  std::string reason;

  // "cannot load libxcb-shm.so.0 (reason)", or "libxcb.so.1 lacks
  // xcb_connect (reason)".
  std::string describe() const;
};

struct LibraryCloser {
  void operator()(void* handle) const noexcept;
};

// An opened library, closed with its owner; null when it did not open.
struct RuntimeLibrary {
  std::unique_ptr<void, LibraryCloser> handle;
  const char* soname = nullptr;

  explicit operator bool() const { return handle != nullptr; }
  // Never closed: for libraries whose process-wide state an unload would
  // strand.
  void keep() { static_cast<void>(handle.release()); }
};

// Opens libraries and resolves entry points, keeping the first failure.
// After a failure every later step does nothing, so that a whole table is
// loaded straight through and checked once, with ok(), at its end. The
// failure is also this thread's last_library_failure().
class RuntimeLoader {
 public:
  RuntimeLibrary open(const char* soname);

  // The entry point, or null (a failure) when the library lacks it.
  template <typename Pointer>
  void resolve(const RuntimeLibrary& library, const char* symbol, Pointer& out) {
    out = reinterpret_cast<Pointer>(find(library, symbol));
  }

  bool ok() const { return !failed_; }
  const LibraryFailure& failure() const { return failure_; }

 private:
  void* find(const RuntimeLibrary& library, const char* symbol);
  void fail(LibraryFailure failure);

  bool failed_ = false;
  LibraryFailure failure_;
};

// The most recent loading failure on this thread, kept until the next one:
// what an opening that found a library missing names in its own report.
const LibraryFailure& last_library_failure();
// The same, for the loader to write.
LibraryFailure& this_threads_library_failure();

// Writes one line to the library's log: `feature` is unavailable, and why.
// At error level the process's last error code becomes
// QC_ERROR_LIBRARY_MISSING as well; at warning level (a feature another one
// stands in for) only this thread's current opening is told, through
// OpeningLibraryNotes.
void report_missing_library(const LibraryFailure& failure, const char* feature, bool error);

// Kept by an opening that tries several backends: whether a backend it
// tried reported a library missing at warning level, so that the opening
// can record QC_ERROR_LIBRARY_MISSING if it fails as a whole. One per
// thread at a time.
class OpeningLibraryNotes {
 public:
  OpeningLibraryNotes();
  ~OpeningLibraryNotes();
  OpeningLibraryNotes(const OpeningLibraryNotes&) = delete;
  OpeningLibraryNotes& operator=(const OpeningLibraryNotes&) = delete;

  // Records QC_ERROR_LIBRARY_MISSING when a library was reported missing
  // since this was made.
  void opening_failed() const;

 private:
  OpeningLibraryNotes* outer_;
  bool missing_ = false;
  friend void report_missing_library(const LibraryFailure&, const char*, bool);
};

}  // namespace qc::platform
