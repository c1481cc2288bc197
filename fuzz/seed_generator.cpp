// Writes every target's seed inputs, generated from real streams, into
// <folder>/<target>/<seed name>.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "targets/fuzz_targets.h"

extern "C" {
#include <libavutil/log.h>
}

// Returns 2 for wrong usage and 1 at the first seed that cannot be written, leaving the earlier
// ones in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_QUIET);
  const std::filesystem::path root = argv[1];
  for (const qc_fuzz::Target& target : qc_fuzz::all_targets()) {
    const std::filesystem::path folder = root / target.name;
    // Existing folders are accepted, so a rerun into the same root overwrites seeds of the same
    // name.
    std::filesystem::create_directories(folder);
    for (const qc_fuzz::Seed& seed : target.seeds()) {
      std::ofstream out(folder / seed.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      // Catches a failed open too, since writing to an unopened stream leaves it in a failed
      // state.
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
