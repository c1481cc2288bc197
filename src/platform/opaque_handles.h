// The platform tables hand out opaque objects that each backend makes
// records of its own; these two casts are the one way between the two.
#pragma once

namespace qc::platform {

template <typename Record, typename Opaque>
Record* as(Opaque* opaque) {
  return reinterpret_cast<Record*>(opaque);
}

template <typename Opaque, typename Record>
Opaque* handle(Record* record) {
  return reinterpret_cast<Opaque*>(record);
}

}  // namespace qc::platform
