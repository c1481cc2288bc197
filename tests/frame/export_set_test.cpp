// The shared library's dynamic symbols are exactly the exports the public
// header declares, and each one resolves by name the way a managed client
// binds it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame/last_error.h"
#include "quelmo_codecs.h"

namespace {

std::set<std::string> header_exports() {
  std::ifstream header(QC_PUBLIC_HEADER_PATH);
  std::set<std::string> names;
  std::string line;
  while (std::getline(header, line)) {
    if (line.rfind("QC_API ", 0) != 0) continue;
    // The exported name is the identifier just before the first '('.
    size_t end = line.find('(');
    while (end > 0 && line[end - 1] == ' ') --end;
    size_t begin = end;
    while (begin > 0 &&
           (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_')) {
      --begin;
    }
    names.insert(line.substr(begin, end - begin));
  }
  return names;
}

std::set<std::string> library_dynamic_symbols() {
  const std::string command = std::string("nm -D --defined-only --format=posix '") +
                              QC_SHARED_LIBRARY_PATH + "' 2>/dev/null";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string name(buffer);
    name = name.substr(0, name.find(' '));
    names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(ExportSet, DynamicSymbolsEqualHeaderDeclarations) {
  const auto declared = header_exports();
  ASSERT_FALSE(declared.empty());
  EXPECT_EQ(library_dynamic_symbols(), declared);
}

TEST(ExportSet, EveryExportResolvesByName) {
  void* library = dlopen(QC_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const auto& name : header_exports()) {
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  }
  dlclose(library);
}

TEST(LastErrorCode, ZeroInAFreshProcessAndLatestWriteWins) {
  void* library = dlopen(QC_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto get = reinterpret_cast<int32_t (*)()>(dlsym(library, "GetLastErrorCode"));
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get(), 0);
  dlclose(library);

  // Many writers, one reader: every value read is one some thread wrote.
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) qc::record_last_error(2000 + t);
    });
  }
  for (auto& w : writers) w.join();
  const int32_t code = GetLastErrorCode();
  EXPECT_GE(code, 2000);
  EXPECT_LT(code, 2008);
}

}  // namespace
