// The opaque objects a fake platform table hands out: each a record of its
// kind with a reference count, counted while alive, and one kind (the
// device, the presenter) also counted at its peak, so that a test sees every
// object left behind and every one made twice.
#pragma once

namespace qc::test {

template <typename Kind>
struct FakeObject {
  Kind kind;
  int references = 1;
};

// Where a fake keeps its counts, in its own record.
struct FakeObjectCounts {
  int* live;               // of every kind
  int* live_tracked;       // of the tracked kind
  int* most_live_tracked;  // the most of the tracked kind alive at once
};

template <typename Handle, typename Kind>
Handle* make_fake_object(Kind kind, Kind tracked, const FakeObjectCounts& counts) {
  ++*counts.live;
  if (kind == tracked && ++*counts.live_tracked > *counts.most_live_tracked) {
    *counts.most_live_tracked = *counts.live_tracked;
  }
  return reinterpret_cast<Handle*>(new FakeObject<Kind>{kind});
}

// Drops one reference; the last one ends the object. Null is ignored.
template <typename Kind, typename Handle>
void release_fake_object(Handle* handle, Kind tracked, const FakeObjectCounts& counts) {
  auto* object = reinterpret_cast<FakeObject<Kind>*>(handle);
  if (!object) return;
  if (--object->references == 0) {
    --*counts.live;
    if (object->kind == tracked) --*counts.live_tracked;
    delete object;
  }
}

}  // namespace qc::test
