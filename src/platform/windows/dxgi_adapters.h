// The machine's graphics adapters as DXGI enumerates them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qc::windows {

// The description of every adapter, in DXGI's order (adapter 0 first),
// converted from UTF-16 to a narrow string of at most 127 characters by the
// C runtime's locale; a description that does not convert is empty. Nothing
// when the DXGI factory cannot be created.
std::optional<std::vector<std::string>> list_adapter_descriptions();

}  // namespace qc::windows
