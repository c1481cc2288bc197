/*
 * Moves slot numbers from free to ready and back under one mutex, with a holder count deciding
 * when a slot is free again.
 */
#include "slot_queue.h"

SlotQueue::SlotQueue(int slots)
    : holders_(static_cast<size_t>(slots)), ready_(static_cast<size_t>(slots)) {
  free_.reserve(static_cast<size_t>(slots));
  // Filled downwards so that slot 0, at the back, is taken first.
  for (int i = slots - 1; i >= 0; --i) free_.push_back(i);
}

int SlotQueue::take_free() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !free_.empty(); });
  if (closed_) return -1;
  const int slot = free_.back();
  free_.pop_back();
  holders_[static_cast<size_t>(slot)] = 1;
  return slot;
}

void SlotQueue::send(int slot) {
  {
    std::lock_guard lock(mutex_);
    // The ring has one place per slot, so it cannot overflow while each taken slot is sent once.
    // With 3 slots, head 2 and count 2, the index is 4 % 3 = 1.
    ready_[(ready_head_ + ready_count_) % ready_.size()] = slot;
    ++ready_count_;
  }
  changed_.notify_all();
}

int SlotQueue::receive() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || ready_count_ > 0; });
  // Tests the count and not closed_, so slots sent before the close are still delivered.
  if (ready_count_ == 0) return -1;
  const int slot = ready_[ready_head_];
  ready_head_ = (ready_head_ + 1) % ready_.size();
  --ready_count_;
  return slot;
}

// Call this while another holder still has the slot; otherwise it may already be back in free_.
void SlotQueue::lend(int slot) {
  std::lock_guard lock(mutex_);
  ++holders_[static_cast<size_t>(slot)];
}

void SlotQueue::give_back(int slot) {
  {
    std::lock_guard lock(mutex_);
    if (--holders_[static_cast<size_t>(slot)] > 0) return;
    free_.push_back(slot);
  }
  // Both sides wait on the same condition variable, so waking just one thread could pick the wrong
  // one.
  changed_.notify_all();
}

void SlotQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}
