// The list of every output of every adapter, in adapter order, then output
// order within an adapter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/desktop_duplication.h"

namespace qc::capture {

struct ScreenData {
  platform::DuplicationAdapter* adapter;  // owned by the list's adapters
  platform::DuplicationOutput* output;    // owned by the list
  int32_t width;
  int32_t height;
};

struct OutputList {
  const platform::DesktopDuplicationBackend* backend = nullptr;
  std::vector<platform::DuplicationAdapter*> adapters;  // only those with outputs
  std::vector<ScreenData> entries;
};

// Empties the list, then lists every output. Any failure other than the end
// of an enumeration leaves the list empty. Returns the number of entries.
int32_t list_outputs(const platform::DesktopDuplicationBackend& backend, OutputList& list);

// Releases every adapter and output of the list and empties it.
void release_output_list(OutputList& list);

}  // namespace qc::capture
