#include "platform/windows/dxgi_adapters.h"

#include <dxgi.h>

#include <cstdlib>
#include <memory>

namespace qc::windows {

namespace {

struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComOwned = std::unique_ptr<Interface, Releaser>;

std::string narrow_description(const DXGI_ADAPTER_DESC& description) {
  // Description holds 128 UTF-16 units; it need not be terminated.
  wchar_t wide[129] = {};
  for (int i = 0; i < 128; ++i) wide[i] = description.Description[i];
  char narrow[128] = {};
  if (std::wcstombs(narrow, wide, sizeof narrow - 1) == static_cast<size_t>(-1)) return {};
  return narrow;
}

}  // namespace

std::optional<std::vector<std::string>> list_adapter_descriptions() {
  IDXGIFactory* made = nullptr;
  if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&made))) || !made) {
    return std::nullopt;
  }
  ComOwned<IDXGIFactory> factory(made);

  // All adapters first, then their descriptions. DXGI_ERROR_NOT_FOUND ends
  // the enumeration; so does any other failure, rather than asking forever.
  std::vector<ComOwned<IDXGIAdapter>> adapters;
  for (UINT index = 0;; ++index) {
    IDXGIAdapter* adapter = nullptr;
    if (FAILED(factory->EnumAdapters(index, &adapter)) || !adapter) break;
    adapters.emplace_back(adapter);
  }

  std::vector<std::string> descriptions;
  descriptions.reserve(adapters.size());
  for (const auto& adapter : adapters) {
    DXGI_ADAPTER_DESC description{};
    descriptions.push_back(SUCCEEDED(adapter->GetDesc(&description))
                               ? narrow_description(description)
                               : std::string());
  }
  return descriptions;
}

}  // namespace qc::windows
