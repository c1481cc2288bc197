// A lock handed to its waiters in the order they asked for it (a ticket
// lock), so a thread that takes it again and again cannot keep another one
// out: each waiter waits behind at most the holders that asked before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qc {

class FairLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    const uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace qc
