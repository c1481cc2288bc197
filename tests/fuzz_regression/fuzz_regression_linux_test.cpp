// The fuzz targets' bodies outside libFuzzer: on their generated seeds, on
// every input kept under tests/fuzz-seeds/<target>/ (inputs that once broke
// a promise), on every configuration byte and on seeds whose packets are cut
// in half. A broken promise aborts the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

const qc_fuzz::Target& target_named(const std::string& name) {
  for (const qc_fuzz::Target& t : qc_fuzz::all_targets()) {
    if (name == t.name) return t;
  }
  throw std::runtime_error("no fuzz target " + name);
}

std::vector<std::string> target_names() {
  std::vector<std::string> names;
  for (const qc_fuzz::Target& t : qc_fuzz::all_targets()) names.emplace_back(t.name);
  return names;
}

// The same stream with every packet split into its two halves, sent one
// after the other: the decoder meets each half as a packet of its own.
std::vector<uint8_t> packets_cut_in_half(const std::vector<uint8_t>& input, size_t header_bytes) {
  std::vector<uint8_t> out(input.begin(), input.begin() + long(header_bytes));
  qc_fuzz::FuzzInput reader(input.data() + header_bytes, input.size() - header_bytes);
  while (!reader.empty()) {
    const auto p = reader.packet();
    const size_t half = p.size / 2;
    qc_fuzz::append_packet(out, p.data, half);
    qc_fuzz::append_packet(out, p.data + half, p.size - half);
  }
  return out;
}

class FuzzTarget : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

TEST_P(FuzzTarget, GeneratedSeedsAreRealStreams) {
  const qc_fuzz::Target& target = target_named(GetParam());
  const auto seeds = target.seeds();
  ASSERT_FALSE(seeds.empty());
  for (const qc_fuzz::Seed& seed : seeds) {
    const size_t outputs = target.body(seed.bytes.data(), seed.bytes.size());
    if (seed.gives_output) {
      EXPECT_GT(outputs, 0u) << seed.name;
    }
  }
}

TEST_P(FuzzTarget, KeptInputsKeepEveryPromise) {
  const qc_fuzz::Target& target = target_named(GetParam());
  const std::filesystem::path folder =
      std::filesystem::path(QC_SOURCE_DIR) / "tests" / "fuzz-seeds" / target.name;
  if (!std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "no kept inputs";
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    SCOPED_TRACE(entry.path().string());
    target.body(bytes.data(), bytes.size());
  }
}

TEST_P(FuzzTarget, EveryConfigurationByteIsAccepted) {
  const qc_fuzz::Target& target = target_named(GetParam());
  for (int b = 0; b < 256; ++b) {
    const uint8_t config = static_cast<uint8_t>(b);
    target.body(&config, 1);
  }
}

// Seeds carry one configuration byte before their packets, except the
// converters' seeds, which are not packets.
TEST_P(FuzzTarget, PacketsCutInHalfKeepEveryPromise) {
  const qc_fuzz::Target& target = target_named(GetParam());
  if (GetParam() == "convert") {
    GTEST_SKIP() << "no packets";
  }
  for (const qc_fuzz::Seed& seed : target.seeds()) {
    const auto cut = packets_cut_in_half(seed.bytes, 1);
    target.body(cut.data(), cut.size());
  }
}

INSTANTIATE_TEST_SUITE_P(All, FuzzTarget, ::testing::ValuesIn(target_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
