/*
 * Loads the XCB libraries and libXau at run time and fills one table with their entry points.
 * Libraries are opened first, because each symbol is looked up in its own library, and the
 * function lists of the header drive the lookups. The loader's state is checked only at the end.
 */
#include "platform/x11/xcb_library.h"

namespace qc::x11 {

std::unique_ptr<XcbLibrary> load_xcb_library() {
  auto lib = std::make_unique<XcbLibrary>();
  platform::RuntimeLoader loader;
  lib->core = loader.open("libxcb.so.1");
  lib->shm = loader.open("libxcb-shm.so.0");
  lib->damage = loader.open("libxcb-damage.so.0");
  lib->randr = loader.open("libxcb-randr.so.0");
  lib->xfixes = loader.open("libxcb-xfixes.so.0");
  lib->xau = loader.open("libXau.so.6");
// Each list entry supplies both the symbol string and the member: xcb_flush becomes
// loader.resolve(lib->core, "xcb_flush", lib->xcb_flush).
#define QC_CORE(name) loader.resolve(lib->core, #name, lib->name);
#define QC_SHM(name) loader.resolve(lib->shm, #name, lib->name);
#define QC_DAMAGE(name) loader.resolve(lib->damage, #name, lib->name);
#define QC_RANDR(name) loader.resolve(lib->randr, #name, lib->name);
#define QC_XFIXES(name) loader.resolve(lib->xfixes, #name, lib->name);
#define QC_XAU(name) loader.resolve(lib->xau, #name, lib->name);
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
  loader.resolve(lib->shm, "xcb_shm_id", lib->shm_id);
  // The id members lack the xcb_ prefix of their symbols, so the list macros cannot fill them.
  loader.resolve(lib->damage, "xcb_damage_id", lib->damage_id);
  loader.resolve(lib->randr, "xcb_randr_id", lib->randr_id);
  loader.resolve(lib->xfixes, "xcb_xfixes_id", lib->xfixes_id);
  if (!loader.ok()) {
    platform::report_missing_library(loader.failure(), "X11 display", true);
    return nullptr;
  }
  return lib;
}

}  // namespace qc::x11
