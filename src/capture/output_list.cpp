/*
 * Walks the display adapters and their outputs through a backend's function table and records each
 * output with its size and adapter. A listing first releases what the list held, and a failure or
 * exception part-way empties it again, so callers see a full list or none. Objects belong to the
 * local code until they are appended, and to the list from then on. The list keeps a pointer to
 * the backend for releasing, so the backend must outlive it.
 */
#include "capture/output_list.h"

#include <cstddef>

namespace qc::capture {

using platform::DuplicationStatus;

// Outputs go before the adapters they came from. A second call finds empty vectors and does
// nothing.
void release_output_list(OutputList& list) {
  if (list.backend) {
    for (auto& entry : list.entries) list.backend->release_output(entry.output);
    for (auto* adapter : list.adapters) list.backend->release_adapter(adapter);
  }
  list.entries.clear();
  list.adapters.clear();
}

namespace {

// Lists the outputs of one adapter into the list; false on a failure.
bool list_adapter_outputs(const platform::DesktopDuplicationBackend& backend,
                          platform::DuplicationAdapter* adapter, OutputList& list) {
  for (int32_t index = 0;; ++index) {
    platform::DuplicationOutput* output = nullptr;
    const DuplicationStatus status = backend.enum_output(adapter, index, &output);
    if (status == DuplicationStatus::not_found) return true;
    // Outputs already appended stay in the list; list_outputs releases them once it sees the
    // failure.
    if (status != DuplicationStatus::ok) return false;
    platform::DesktopRect rect;
    if (backend.read_output_desktop_rect(output, &rect) != DuplicationStatus::ok) {
      backend.release_output(output);
      return false;
    }
    // Appending may throw; the output must not be lost then.
    try {
      // The size is the difference of the edges: left 1920 and right 3840 give a width of 1920.
      list.entries.push_back({adapter, output, rect.right - rect.left, rect.bottom - rect.top});
    } catch (...) {
      backend.release_output(output);
      throw;
    }
  }
}

}  // namespace

int32_t list_outputs(const platform::DesktopDuplicationBackend& backend, OutputList& list) {
  release_output_list(list);
  list.backend = &backend;
  platform::DuplicationFactory* factory = nullptr;
  if (backend.create_factory(backend.context, &factory) != DuplicationStatus::ok) return 0;

  bool ok = true;
  try {
    for (int32_t index = 0; ok; ++index) {
      platform::DuplicationAdapter* adapter = nullptr;
      const DuplicationStatus status = backend.enum_adapter(factory, index, &adapter);
      if (status == DuplicationStatus::not_found) break;
      if (status != DuplicationStatus::ok) {
        ok = false;
        break;
      }
      // Comparing counts also covers a failure part-way: if an adapter's third output fails, its
      // first two are already entries, so the adapter is still recorded and then released with the
      // whole list.
      const std::size_t entries_before = list.entries.size();
      ok = backend.read_adapter_description(adapter) == DuplicationStatus::ok &&
           list_adapter_outputs(backend, adapter, list);
      // The list keeps an adapter only while one of its outputs needs it.
      if (list.entries.size() == entries_before) {
        backend.release_adapter(adapter);
      } else {
        try {
          list.adapters.push_back(adapter);
        } catch (...) {
          backend.release_adapter(adapter);
          throw;
        }
      }
    }
  } catch (...) {
    release_output_list(list);
    backend.release_factory(factory);
    throw;
  }
  backend.release_factory(factory);
  if (!ok) release_output_list(list);
  return static_cast<int32_t>(list.entries.size());
}

}  // namespace qc::capture
