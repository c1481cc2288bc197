/*
 * Plays a desktop duplication backend over a FakeDesktop, which is passed as the context to
 * list_outputs and reached through the handles afterwards. The expected order is list, open, then
 * acquire, map and release for each picture, and finally close. Calls that break it raise the
 * misuse count, and most of them fail too. Misuse is checked before scripted failures, so a
 * misused call does not use up a call number.
 */
#include "support/fake_desktop_duplication.h"

namespace qc::test {

using platform::DesktopRect;
using platform::DuplicationStatus;
using platform::MappedImage;

// Backs both kinds of handle: a listing when `listing` is true, otherwise a duplicator. It points
// back to its desktop, which must outlive the handles.
struct FakeObject {
  bool listing = true;
  FakeDesktop* desktop = nullptr;
  bool released = false;
  DesktopRect rect;             // duplicator
  bool first = true;            // duplicator: no acquire yet
  // Neither a timeout nor release_picture clears this, so a later map shows the same picture
  // again.
  std::vector<uint8_t> pixels;  // duplicator: the last picture taken, empty before
  int32_t row_pitch = 0;        // duplicator
};

const char* fake_step_name(FakeStep step) {
  static const char* const names[kFakeStepCount] = {"list_outputs", "open_output",
                                                    "acquire_picture", "map_picture"};
  return names[static_cast<std::size_t>(step)];
}

// Numbers the call from 0 and counts it whether or not it fails. With fail(step, 2) only the third
// call fails; with fail_from(step, 1) every call but the first does.
bool FakeDesktop::step_fails(FakeStep step) {
  const int call = calls_[index(step)]++;
  return failing_calls_[index(step)].count(call) != 0 ||
         (failing_from_[index(step)] >= 0 && call >= failing_from_[index(step)]);
}

// The backend's verbs, with the desktop reached through each object.
struct FakeBackendCalls {
  static FakeObject* make(FakeDesktop& desktop, bool listing) {
    desktop.made_.push_back(std::make_unique<FakeObject>());
    FakeObject* made = desktop.made_.back().get();
    made->listing = listing;
    made->desktop = &desktop;
    ++(listing ? desktop.live_listings_ : desktop.live_duplicators_);
    return made;
  }
  static void release(FakeObject* object) {
    // Only marks the object; made_ keeps its memory, so live() can still read the flag when the
    // handle is used again.
    object->released = true;
    --(object->listing ? object->desktop->live_listings_ : object->desktop->live_duplicators_);
  }
  // The object when it is live and of the kind; counts misuse otherwise.
  // Null is never passed by a correct caller.
  template <typename Handle>
  static FakeObject* live(Handle* handle, bool listing) {
    auto* object = reinterpret_cast<FakeObject*>(handle);
    if (!object) return nullptr;
    if (object->released || object->listing != listing) {
      ++object->desktop->misuse_;
      return nullptr;
    }
    return object;
  }
  static FakeObject* live_duplicator(platform::Duplicator* handle) { return live(handle, false); }

  static DuplicationStatus list_outputs(void* context, platform::OutputListing** out,
                                        std::vector<DesktopRect>* rects) {
    auto& desktop = *static_cast<FakeDesktop*>(context);
    if (desktop.step_fails(FakeStep::list_outputs)) return DuplicationStatus::failed;
    FakeObject* made = make(desktop, true);
    *rects = desktop.outputs;
    *out = reinterpret_cast<platform::OutputListing*>(made);
    return DuplicationStatus::ok;
  }
  static void release_outputs(platform::OutputListing* listing) {
    FakeObject* o = live(listing, true);
    if (o) release(o);
  }
  static DuplicationStatus open_output(platform::OutputListing* listing, int32_t index,
                                       platform::Duplicator** out, int32_t* row_pitch) {
    FakeObject* l = live(listing, true);
    if (!l) return DuplicationStatus::failed;
    FakeDesktop& desktop = *l->desktop;
    // An index outside the outputs is the caller's mistake and counts as misuse, unlike a scripted
    // failure.
    if (index < 0 || static_cast<std::size_t>(index) >= desktop.outputs.size()) {
      ++desktop.misuse_;
      return DuplicationStatus::failed;
    }
    if (desktop.step_fails(FakeStep::open_output)) return DuplicationStatus::failed;
    FakeObject* made = make(desktop, false);
    made->rect = desktop.outputs[static_cast<std::size_t>(index)];
    // Four bytes per pixel plus padding: a 64 pixel wide output with row_padding 16 has a pitch of
    // 272.
    made->row_pitch = (made->rect.right - made->rect.left) * 4 + desktop.row_padding;
    *row_pitch = desktop.pitch_known_at_opening ? made->row_pitch : 0;
    *out = reinterpret_cast<platform::Duplicator*>(made);
    return DuplicationStatus::ok;
  }
  static void close_duplicator(platform::Duplicator* duplicator) {
    FakeObject* d = live_duplicator(duplicator);
    if (!d) return;
    FakeDesktop& desktop = *d->desktop;
    // Closing with a picture still mapped is counted, but the duplicator is released all the same.
    if (desktop.mapped_) ++desktop.misuse_;
    release(d);
  }
  static DuplicationStatus acquire_picture(platform::Duplicator* duplicator, int32_t) {
    FakeObject* d = live_duplicator(duplicator);
    if (!d) return DuplicationStatus::failed;
    FakeDesktop& desktop = *d->desktop;
    // The mapped state belongs to the whole desktop, so a picture mapped through one duplicator
    // also blocks an acquire on another.
    if (desktop.mapped_) {
      ++desktop.misuse_;
      return DuplicationStatus::failed;
    }
    if (desktop.step_fails(FakeStep::acquire_picture)) return DuplicationStatus::failed;
    if (desktop.access_lost) return DuplicationStatus::access_lost;
    const bool first = d->first;
    // Cleared even if this acquire times out, but not when it failed or lost access above, so a
    // retry still counts as the first.
    d->first = false;
    // With first_picture_new set and changed false, the first acquire succeeds and the second
    // times out until the test sets changed again.
    if (!(first && desktop.first_picture_new) && !desktop.changed) {
      return DuplicationStatus::wait_timeout;
    }
    desktop.changed = false;
    ++desktop.pictures_;
    const int32_t width = d->rect.right - d->rect.left;
    const int32_t height = d->rect.bottom - d->rect.top;
    // Fills the padding too; the loop below overwrites only the pixels, so 0xEE remains past width
    // * 4 in each row.
    d->pixels.assign(static_cast<std::size_t>(d->row_pitch) * height, 0xEE);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = d->pixels.data() + static_cast<std::size_t>(y) * d->row_pitch;
      for (int32_t x = 0; x < width; ++x) {
        // The casts wrap at 256, so column 300 has blue 44.
        row[4 * x + 0] = static_cast<uint8_t>(x);
        row[4 * x + 1] = static_cast<uint8_t>(y);
        row[4 * x + 2] = static_cast<uint8_t>(desktop.pictures_);
        row[4 * x + 3] = 0x40;
      }
    }
    return DuplicationStatus::ok;
  }
  static DuplicationStatus map_picture(platform::Duplicator* duplicator, MappedImage* image) {
    FakeObject* d = live_duplicator(duplicator);
    if (!d) return DuplicationStatus::failed;
    FakeDesktop& desktop = *d->desktop;
    if (desktop.mapped_ || d->pixels.empty()) {
      ++desktop.misuse_;
      return DuplicationStatus::failed;
    }
    if (desktop.step_fails(FakeStep::map_picture)) return DuplicationStatus::failed;
    desktop.mapped_ = true;
    // A copy, so a test can compare the bytes after the picture is released or replaced.
    desktop.last_mapped_ = d->pixels;
    *image = {d->pixels.data(), d->row_pitch, d->rect.bottom - d->rect.top};
    return DuplicationStatus::ok;
  }
  static void release_picture(platform::Duplicator* duplicator) {
    FakeObject* d = live_duplicator(duplicator);
    if (!d) return;
    // Releasing without a mapped picture counts as misuse.
    if (!d->desktop->mapped_) ++d->desktop->misuse_;
    d->desktop->mapped_ = false;
  }
};

FakeDesktop::FakeDesktop()
    : backend_{this,
               FakeBackendCalls::list_outputs,
               FakeBackendCalls::release_outputs,
               FakeBackendCalls::open_output,
               FakeBackendCalls::close_duplicator,
               FakeBackendCalls::acquire_picture,
               FakeBackendCalls::map_picture,
               FakeBackendCalls::release_picture} {
  // -1 means no fail_from is set; the zero an empty array would hold would fail every call.
  failing_from_.fill(-1);
}

// Defined here because destroying made_ needs the complete FakeObject, which the header only
// declares.
FakeDesktop::~FakeDesktop() = default;

}  // namespace qc::test
