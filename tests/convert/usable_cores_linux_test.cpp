// The converters' thread splits count the cores the process may run on (its
// affinity, as under taskset or a container's CPU set), not the machine's.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "convert/bgra_i420_exact.h"
#include "convert/cpu_features.h"
#include "convert/packed_source_scaler.h"

namespace {

TEST(UsableCores, FollowTheAffinity) {
  const qc::ScalerShape resize{1920, 1080, AV_PIX_FMT_BGRA, 1280, 720, AV_PIX_FMT_YUV420P};
  std::thread([&] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(qc::usable_cores(), CPU_COUNT(&allowed));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // This thread alone: sched_setaffinity with 0 names the calling thread.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(qc::usable_cores(), 1);
    EXPECT_EQ(qc::scaler_threads(resize), 1);
    EXPECT_EQ(qc::exact_bgra_to_i420_bands(1920, 1080), 1);
  }).join();
}

}  // namespace
