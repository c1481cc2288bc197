#include "platform/x11/xcb_library.h"

#include <dlfcn.h>

namespace qc::x11 {

void DlCloser::operator()(void* handle) const noexcept {
  if (handle) dlclose(handle);
}

namespace {

DlHandle open_library(const char* soname, std::string* error) {
  DlHandle handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
  if (!handle && error) *error = std::string("cannot load ") + soname;
  return handle;
}

template <typename T>
bool resolve(void* library, const char* symbol, T& out, std::string* error) {
  out = reinterpret_cast<T>(dlsym(library, symbol));
  if (!out && error) *error = std::string("missing symbol ") + symbol;
  return out != nullptr;
}

}  // namespace

std::unique_ptr<XcbLibrary> load_xcb_library(std::string* error) {
  auto lib = std::make_unique<XcbLibrary>();
  if (!(lib->core = open_library("libxcb.so.1", error))) return nullptr;
  if (!(lib->shm = open_library("libxcb-shm.so.0", error))) return nullptr;
  if (!(lib->damage = open_library("libxcb-damage.so.0", error))) return nullptr;
  if (!(lib->randr = open_library("libxcb-randr.so.0", error))) return nullptr;
  if (!(lib->xfixes = open_library("libxcb-xfixes.so.0", error))) return nullptr;
  if (!(lib->xau = open_library("libXau.so.6", error))) return nullptr;

  bool ok = true;
#define QC_RESOLVE_IN(handle)                                    \
  [&](const char* name, auto& pointer) {                         \
    ok = ok && resolve(lib->handle.get(), name, pointer, error); \
  }
  auto core = QC_RESOLVE_IN(core);
  auto shm = QC_RESOLVE_IN(shm);
  auto damage = QC_RESOLVE_IN(damage);
  auto randr = QC_RESOLVE_IN(randr);
  auto xfixes = QC_RESOLVE_IN(xfixes);
  auto xau = QC_RESOLVE_IN(xau);
#undef QC_RESOLVE_IN
#define QC_CORE(name) core(#name, lib->name);
#define QC_SHM(name) shm(#name, lib->name);
#define QC_DAMAGE(name) damage(#name, lib->name);
#define QC_RANDR(name) randr(#name, lib->name);
#define QC_XFIXES(name) xfixes(#name, lib->name);
#define QC_XAU(name) xau(#name, lib->name);
  QC_XCB_CORE_FUNCTIONS(QC_CORE)
  QC_XCB_SHM_FUNCTIONS(QC_SHM)
  QC_XCB_DAMAGE_FUNCTIONS(QC_DAMAGE)
  QC_XCB_RANDR_FUNCTIONS(QC_RANDR)
  QC_XCB_XFIXES_FUNCTIONS(QC_XFIXES)
  QC_XAU_FUNCTIONS(QC_XAU)
#undef QC_XAU
#undef QC_CORE
#undef QC_SHM
#undef QC_DAMAGE
#undef QC_RANDR
#undef QC_XFIXES
  shm("xcb_shm_id", lib->shm_id);
  damage("xcb_damage_id", lib->damage_id);
  randr("xcb_randr_id", lib->randr_id);
  xfixes("xcb_xfixes_id", lib->xfixes_id);
  if (!ok) return nullptr;
  return lib;
}

}  // namespace qc::x11
