/*
 * Keeps each thread's latest library failure, logs it, and passes warning-level failures to the
 * opening in progress. Notes nest per thread: making one sets it current and destroying it
 * restores the outer one, so they must be destroyed in reverse order, on the thread that made
 * them. A warning marks only the innermost note, whose opening_failed then turns the mark into an
 * error code.
 */
#include "platform/runtime_library.h"

#include "frame/last_error.h"
#include "quelmo_codecs.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qc::platform {

namespace {

thread_local OpeningLibraryNotes* t_notes = nullptr;

}  // namespace

std::string LibraryFailure::describe() const {
  if (symbol.empty()) return "cannot load " + library + " (" + reason + ")";
  return library + " lacks " + symbol + " (" + reason + ")";
}

LibraryFailure& this_threads_library_failure() {
  thread_local LibraryFailure failure;
  return failure;
}

const LibraryFailure& last_library_failure() {
  return this_threads_library_failure();
}

void report_missing_library(const LibraryFailure& failure, const char* feature, bool error) {
  av_log(nullptr, error ? AV_LOG_ERROR : AV_LOG_WARNING, "%s unavailable: %s\n", feature,
         failure.describe().c_str());
  this_threads_library_failure() = failure;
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
