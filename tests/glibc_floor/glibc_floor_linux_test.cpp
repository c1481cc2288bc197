// cmake/glibc_floor.c, which the self-contained library links in place of
// three newer glibc symbols: each stand-in must answer as glibc's own does.
// This program links the file too, so its own unwinder (the static libgcc of
// a self-contained build) runs on the stand-in of _dl_find_object.
#include <dlfcn.h>
#include <gtest/gtest.h>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <stdexcept>

extern "C" {
double __wrap_hypot(double x, double y);
#if defined(__x86_64__)
__m128d _ZGVbN2v_log2(__m128d x);
#endif
}

namespace {

using FindObject = int (*)(void*, dl_find_object*);

// glibc's own _dl_find_object, beside the stand-in this program links.
FindObject glibc_find_object() {
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  return libc ? reinterpret_cast<FindObject>(dlsym(libc, "_dl_find_object")) : nullptr;
}

int local_function() {
  return 7;
}

TEST(GlibcFloor, FindObjectAgreesWithGlibcOnEveryKindOfAddress) {
  const FindObject glibc = glibc_find_object();
  ASSERT_NE(glibc, nullptr);
  ASSERT_NE(glibc, &_dl_find_object);
  int on_stack = 0;
  void* const addresses[] = {
      reinterpret_cast<void*>(&local_function),  // this program
      reinterpret_cast<void*>(&std::printf),     // libc
      reinterpret_cast<void*>(&dlopen),          // libc (dl*)
      reinterpret_cast<void*>(&on_stack),        // no object
      nullptr,                                   // no object
  };
  for (void* address : addresses) {
    SCOPED_TRACE(address);
    dl_find_object ours{}, theirs{};
    const int found = _dl_find_object(address, &ours);
    ASSERT_EQ(found, glibc(address, &theirs));
    if (found != 0) continue;
    EXPECT_EQ(ours.dlfo_eh_frame, theirs.dlfo_eh_frame);
    EXPECT_NE(ours.dlfo_eh_frame, nullptr);
    EXPECT_LE(ours.dlfo_map_start, address);
    EXPECT_GT(ours.dlfo_map_end, address);
  }
}

TEST(GlibcFloor, ExceptionsUnwindThroughTheStandIn) {
  EXPECT_THROW(throw std::runtime_error("through the stand-in"), std::runtime_error);
  try {
    throw 42;
  } catch (int value) {
    EXPECT_EQ(value, 42);
  }
}

TEST(GlibcFloor, RandomWordsVary) {
  std::set<uint32_t> words;
  for (int i = 0; i < 64; ++i) words.insert(arc4random());
  EXPECT_GT(words.size(), 60u);
}

TEST(GlibcFloor, HypotAndVectorLog2GiveTheScalarResults) {
  EXPECT_EQ(__wrap_hypot(3.0, 4.0), 5.0);
  EXPECT_EQ(__wrap_hypot(-5.0, 12.0), 13.0);
  // No overflow on the way (x * x would), and overflow only of the result.
  EXPECT_DOUBLE_EQ(__wrap_hypot(1e300, 1e300), std::sqrt(2.0) * 1e300);
  EXPECT_TRUE(std::isinf(__wrap_hypot(1.5e308, 1.5e308)));
#if defined(__x86_64__)
  double lanes[2];
  _mm_storeu_pd(lanes, _ZGVbN2v_log2(_mm_set_pd(0.5, 8.0)));
  EXPECT_EQ(lanes[0], 3.0);
  EXPECT_EQ(lanes[1], -1.0);
#endif
}

}  // namespace
