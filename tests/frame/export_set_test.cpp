// The shared library's exports (its dynamic symbols, or the DLL's table of
// exports) are exactly the names the public header declares, undecorated,
// and each one resolves by name the way a managed client binds it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame/last_error.h"
#include "quelmo_codecs.h"
#include "support/shared_library.h"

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

TEST(ExportSet, ExportedNamesEqualHeaderDeclarations) {
  const auto declared = header_exports();
  ASSERT_FALSE(declared.empty());
  qc::test::SharedLibrary library(QC_SHARED_LIBRARY_PATH);
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_EQ(library.exported_names(), declared);
}

// The extension exports sit in the header's section of their own, after the
// interface every client binds.
TEST(ExportSet, ExtensionSectionHoldsTheLogHookOnly) {
  std::ifstream header(QC_PUBLIC_HEADER_PATH);
  std::string line;
  bool in_extensions = false;
  std::set<std::string> extensions;
  while (std::getline(header, line)) {
    if (line.rfind("/* ==== Extensions", 0) == 0) in_extensions = true;
    if (in_extensions && line.rfind("QC_API ", 0) == 0) {
      const size_t end = line.find('(');
      const size_t begin = line.rfind(' ', end) + 1;
      extensions.insert(line.substr(begin, end - begin));
    }
  }
  EXPECT_EQ(extensions, std::set<std::string>{"QcSetLogHandler"});
  qc::test::SharedLibrary library(QC_SHARED_LIBRARY_PATH);
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_NE(library.symbol("QcSetLogHandler"), nullptr);
}

TEST(ExportSet, EveryExportResolvesByName) {
  qc::test::SharedLibrary library(QC_SHARED_LIBRARY_PATH);
  ASSERT_TRUE(library.ok()) << library.error();
  for (const auto& name : header_exports()) {
    EXPECT_NE(library.symbol(name.c_str()), nullptr) << name;
  }
}

TEST(LastErrorCode, ZeroInAFreshProcessAndLatestWriteWins) {
  {
    qc::test::SharedLibrary library(QC_SHARED_LIBRARY_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    auto get = library.function<int32_t (*)()>("GetLastErrorCode");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(), 0);
  }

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
