// A scripted desktop duplication for tests: any verb can be made to fail on
// chosen calls, every object it hands out is counted until released, and
// every call out of order is counted as misuse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/desktop_duplication.h"

namespace qc::test {

// Each verb of desktop duplication that can fail.
enum class FakeStep {
  list_outputs,
  open_output,
  acquire_picture,
  map_picture,
};
constexpr int kFakeStepCount = 4;
const char* fake_step_name(FakeStep step);

struct FakeObject;

class FakeDesktop {
 public:
  FakeDesktop();
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  const platform::DesktopDuplicationBackend& backend() const { return backend_; }

  // The desktop: every output's desktop rectangle.
  std::vector<platform::DesktopRect> outputs = {{0, 0, 64, 32}};
  // Bytes each mapped row carries past width * 4.
  int32_t row_padding = 0;
  // Opening tells the row pitch before the first picture.
  bool pitch_known_at_opening = false;
  // A new desktop image is waiting (acquiring takes it).
  bool changed = false;
  // The first acquire of a duplicator finds an image even when unchanged.
  bool first_picture_new = true;
  // Every acquire from now on reports access lost.
  bool access_lost = false;

  // Makes call number `call` (from 0) of the step fail; fail_from makes it and
  // every later call fail.
  void fail(FakeStep step, int call = 0) { failing_calls_[index(step)].insert(call); }
  void fail_from(FakeStep step, int call) { failing_from_[index(step)] = call; }
  int calls(FakeStep step) const { return calls_[index(step)]; }

  int live_listings() const { return live_listings_; }
  int live_duplicators() const { return live_duplicators_; }
  // Calls out of order: a release of something not live, an acquire while
  // mapped, a map before any picture or of a mapped one, and so on.
  int misuse() const { return misuse_; }
  bool mapped() const { return mapped_; }

  // The bytes of the last picture mapped: row pitch * height, the pitch's
  // padding bytes included. The desktop image: B = x, G = y, R = the number of
  // the picture taken (from 1), A = 0x40; the pitch's padding bytes 0xEE.
  const std::vector<uint8_t>& last_mapped_picture() const { return last_mapped_; }

 private:
  friend struct FakeBackendCalls;
  static std::size_t index(FakeStep step) { return static_cast<std::size_t>(step); }
  // Counts the call; true when it is to fail.
  bool step_fails(FakeStep step);

  platform::DesktopDuplicationBackend backend_;
  std::array<std::set<int>, kFakeStepCount> failing_calls_;
  std::array<int, kFakeStepCount> failing_from_;
  std::array<int, kFakeStepCount> calls_{};
  // Every object made, kept to the end so that a call with a released one
  // is caught rather than undefined.
  std::vector<std::unique_ptr<FakeObject>> made_;
  int live_listings_ = 0;
  int live_duplicators_ = 0;
  int misuse_ = 0;
  bool mapped_ = false;
  int pictures_ = 0;
  std::vector<uint8_t> last_mapped_;
};

}  // namespace qc::test
