#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "support/guarded_buffer.h"

namespace qc_test {
namespace {

struct Mapping {
  void* start = nullptr;
  size_t size = 0;
};

// The fuzz targets make several buffers per input: mappings that were given
// back are kept for the next buffer of as many pages (its guard page is
// already inaccessible), which spares three system calls per buffer. Plain
// data without a destructor, so that a static buffer may still give its
// mapping back at exit; the kept mappings go with the process.
class MappingCache {
 public:
  void* take(size_t size) {
    for (size_t i = 0; i < count_; ++i) {
      if (kept_[i].size == size) {
        void* start = kept_[i].start;
        kept_[i] = kept_[--count_];
        return start;
      }
    }
    return nullptr;
  }
  void give(void* start, size_t size) {
    if (count_ == kKept) {
      munmap(kept_[0].start, kept_[0].size);
      kept_[0] = kept_[--count_];
    }
    kept_[count_++] = {start, size};
  }

 private:
  static constexpr size_t kKept = 16;
  Mapping kept_[kKept];
  size_t count_ = 0;
};

MappingCache& cache() {
  thread_local MappingCache mappings;
  return mappings;
}

}  // namespace

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size), fill_(fill) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t data_pages = (size + page - 1) / page;
  mapping_size_ = (data_pages + 1) * page;
  mapping_ = cache().take(mapping_size_);
  if (!mapping_) {
    mapping_ =
        mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw std::bad_alloc();
    mprotect(static_cast<uint8_t*>(mapping_) + data_pages * page, page, PROT_NONE);
  }
  data_ = static_cast<uint8_t*>(mapping_) + data_pages * page - size;
  std::memset(data_, fill, size);
}

GuardedBuffer::~GuardedBuffer() {
  cache().give(mapping_, mapping_size_);
}

}  // namespace qc_test
