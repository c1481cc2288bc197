// The demo's own pieces that its figures rest on: the PSNR's squared-error
// sum (a vector kernel with a plain tail) and the slots handed between its
// threads, lent to more than one reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "measure.h"
#include "slot_queue.h"
#include "support/guarded_buffer.h"

namespace {

double reference_mse(const uint8_t* a, int a_step, const uint8_t* b, int b_step, size_t pixels) {
  uint64_t sum = 0;
  for (size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) {
      const int d = int(a[p * a_step + c]) - int(b[p * b_step + c]);
      sum += uint64_t(d * d);
    }
  }
  return pixels ? double(sum) / (3.0 * double(pixels)) : 0.0;
}

// Pictures end where an inaccessible page begins: a kernel reading past the
// last pixel faults.
TEST(DemoPsnr, SquaredErrorMatchesThePlainSumForEveryLayoutAndLength) {
  std::mt19937 random(7);
  const size_t lengths[] = {0, 1, 7, 8, 9, 10, 11, 17, 1001, 4096 * 8 + 5};
  const int steps[][2] = {{4, 4}, {3, 4}, {4, 3}, {3, 3}};
  for (const size_t pixels : lengths) {
    for (const auto& step : steps) {
      qc_test::GuardedBuffer a(pixels * step[0]), b(pixels * step[1]);
      for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(random());
      for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(random());
      EXPECT_EQ(bgr_mse(a.data(), step[0], b.data(), step[1], pixels),
                reference_mse(a.data(), step[0], b.data(), step[1], pixels))
          << pixels << " pixels, steps " << step[0] << "/" << step[1];
    }
  }
}

TEST(DemoPsnr, FourthByteIgnoredAndLargestErrorsDoNotOverflow) {
  // A 4K frame of white against black, with the X bytes differing as well:
  // every partial sum at its largest.
  const size_t pixels = size_t{3840} * 2160;
  std::vector<uint8_t> white(pixels * 4, 255), black(pixels * 4, 0);
  for (size_t p = 0; p < pixels; ++p) black[p * 4 + 3] = 255, white[p * 4 + 3] = 0;
  EXPECT_EQ(bgr_mse(white.data(), 4, black.data(), 4, pixels), 255.0 * 255.0);
  EXPECT_EQ(bgr_mse(white.data(), 4, white.data(), 4, pixels), 0.0);
  EXPECT_EQ(psnr_from_mse(0.0), 99.0);
}

TEST(DemoSlots, LentSlotIsFreeOnlyOnceEveryHolderGaveItBack) {
  SlotQueue q(1);
  const int slot = q.take_free();
  ASSERT_EQ(slot, 0);
  q.lend(slot);  // a second reader
  q.send(slot);
  ASSERT_EQ(q.receive(), slot);
  q.give_back(slot);  // the consumer is done, the lender not yet

  std::atomic<bool> taken{false};
  std::thread producer([&] {
    if (q.take_free() == slot) taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken.load()) << "a slot still lent was handed out again";
  q.give_back(slot);
  producer.join();
  EXPECT_TRUE(taken.load());
}

TEST(DemoSlots, CloseWakesWaitersAndSentSlotsStillDrain) {
  SlotQueue q(2);
  const int first = q.take_free();
  const int second = q.take_free();
  q.send(first);
  std::thread producer([&] { EXPECT_EQ(q.take_free(), -1); });
  q.close();
  producer.join();
  EXPECT_EQ(q.receive(), first);
  EXPECT_EQ(q.receive(), -1);
  q.give_back(second);
  q.give_back(first);
}

}  // namespace
