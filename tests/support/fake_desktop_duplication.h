// A scripted desktop duplication for tests: any step can be made to fail on
// chosen calls, every object it hands out is counted until released, and
// every call out of order is counted as misuse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/desktop_duplication.h"

namespace qc::test {

// Each step of desktop duplication that can fail.
enum class FakeStep {
  create_factory,
  enum_adapter,
  read_adapter_description,
  enum_output,
  read_output_desktop_rect,
  create_device,
  query_device_adapter,
  duplicate_output,
  acquire_next_frame,
  query_desktop_texture,
  create_staging_texture,
  query_staging_surface,
  map_staging_surface,
};
constexpr int kFakeStepCount = 13;
const char* fake_step_name(FakeStep step);

enum class FakeKind {
  factory,
  adapter,
  output,
  device,
  duplication,
  desktop_resource,
  desktop_texture,
  staging_texture,
  staging_surface,
};
constexpr int kFakeKindCount = 9;

struct FakeObject;

class FakeDesktop {
 public:
  FakeDesktop();
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  const platform::DesktopDuplicationBackend& backend() const { return backend_; }

  // The desktop: the outputs of each adapter, as desktop rectangles.
  std::vector<std::vector<platform::DesktopRect>> adapters = {{{0, 0, 64, 32}}};
  // Bytes each mapped row carries past width * 4.
  int32_t row_padding = 0;
  // A new desktop image is waiting (acquiring takes it).
  bool changed = false;
  // The first acquire of a duplication finds an image even when unchanged.
  bool first_frame_new = true;
  // Every acquire from now on reports access lost.
  bool access_lost = false;

  // Makes call number `call` (from 0) of the step fail; fail_from makes it and
  // every later call fail.
  void fail(FakeStep step, int call = 0) { failing_calls_[index(step)].insert(call); }
  void fail_from(FakeStep step, int call) { failing_from_[index(step)] = call; }
  int calls(FakeStep step) const { return calls_[index(step)]; }

  int live(FakeKind kind) const { return live_by_kind_[static_cast<std::size_t>(kind)]; }
  int live_total() const;
  // Calls out of order: a release of something not live, a second acquire
  // before the frame is released, a map of a mapped surface, and so on.
  int misuse() const { return misuse_; }
  bool frame_held() const { return frame_held_; }
  bool mapped() const { return mapped_; }

  // The bytes of the last picture mapped: row pitch * height, the pitch's
  // padding bytes included.
  const std::vector<uint8_t>& last_mapped_picture() const { return last_mapped_; }

 private:
  friend struct FakeBackendCalls;
  static std::size_t index(FakeStep step) { return static_cast<std::size_t>(step); }
  // Counts the call; true when it is to fail.
  bool step_fails(FakeStep step);
  FakeObject* make(FakeKind kind);
  // Checks that object is live and of the kind; counts misuse otherwise.
  bool is_live(const FakeObject* object, FakeKind kind);
  void release(FakeObject* object, FakeKind kind);

  platform::DesktopDuplicationBackend backend_;
  std::array<std::set<int>, kFakeStepCount> failing_calls_;
  std::array<int, kFakeStepCount> failing_from_;
  std::array<int, kFakeStepCount> calls_{};
  std::array<int, kFakeKindCount> live_by_kind_{};
  std::set<FakeObject*> live_;
  int misuse_ = 0;
  bool frame_held_ = false;
  bool mapped_ = false;
  int frames_ = 0;
  std::vector<uint8_t> last_mapped_;
};

}  // namespace qc::test
