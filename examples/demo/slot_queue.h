#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

// A fixed set of numbered buffers handed between two threads: the producer
// takes a free one, fills it and sends it; the consumer receives it, uses it
// and gives it back. A producer that runs ahead waits for a free buffer, so
// the slower side sets the pace. A slot can also be lent to a third thread
// that reads it alongside: it is free again once every holder gave it back.
// Nothing is allocated after construction.
class SlotQueue {
 public:
  explicit SlotQueue(int slots);
  int take_free();  // waits; -1 once closed
  void send(int slot);
  int receive();        // waits; -1 once closed and drained
  void lend(int slot);  // one more holder of a slot taken or sent
  void give_back(int slot);
  void close();  // no more sends; wakes every waiter

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> free_;
  std::vector<int> holders_;  // per slot: 0 when free
  std::vector<int> ready_;    // a ring of sent slots, oldest at ready_head_
  size_t ready_head_ = 0;
  size_t ready_count_ = 0;
  bool closed_ = false;
};
