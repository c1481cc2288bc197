// Scripted DXGI steps for the tests of the Windows desktop duplication: any
// step can be made to fail on chosen calls, every object it hands out is
// counted until released, and every call out of order is counted as misuse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/windows/dxgi_steps.h"

namespace qc::test {

// Each step of desktop duplication that can fail.
enum class FakeDxgiStep {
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
constexpr int kFakeDxgiStepCount = 13;
const char* fake_dxgi_step_name(FakeDxgiStep step);

enum class FakeDxgiKind {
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
constexpr int kFakeDxgiKindCount = 9;

struct FakeDxgiObject;

class FakeDxgi {
 public:
  FakeDxgi();
  ~FakeDxgi();
  FakeDxgi(const FakeDxgi&) = delete;
  FakeDxgi& operator=(const FakeDxgi&) = delete;

  const windows::DxgiSteps& steps() const { return backend_; }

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
  void fail(FakeDxgiStep step, int call = 0) { failing_calls_[index(step)].insert(call); }
  void fail_from(FakeDxgiStep step, int call) { failing_from_[index(step)] = call; }
  int calls(FakeDxgiStep step) const { return calls_[index(step)]; }

  int live(FakeDxgiKind kind) const { return live_by_kind_[static_cast<std::size_t>(kind)]; }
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
  friend struct FakeDxgiCalls;
  static std::size_t index(FakeDxgiStep step) { return static_cast<std::size_t>(step); }
  // Counts the call; true when it is to fail.
  bool step_fails(FakeDxgiStep step);
  FakeDxgiObject* make(FakeDxgiKind kind);
  // Checks that object is live and of the kind; counts misuse otherwise.
  bool is_live(const FakeDxgiObject* object, FakeDxgiKind kind);
  void release(FakeDxgiObject* object, FakeDxgiKind kind);

  windows::DxgiSteps backend_;
  std::array<std::set<int>, kFakeDxgiStepCount> failing_calls_;
  std::array<int, kFakeDxgiStepCount> failing_from_;
  std::array<int, kFakeDxgiStepCount> calls_{};
  std::array<int, kFakeDxgiKindCount> live_by_kind_{};
  std::set<FakeDxgiObject*> live_;
  int misuse_ = 0;
  bool frame_held_ = false;
  bool mapped_ = false;
  int frames_ = 0;
  std::vector<uint8_t> last_mapped_;
};

}  // namespace qc::test
