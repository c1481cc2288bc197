#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

#include "support/guarded_buffer.h"

namespace qc_test {
namespace {

struct Mapping {
  void* start;
  size_t size;
};

// The fuzz targets make several buffers per input: mappings that were given
// back are kept for the next buffer of as many pages (its guard page is
// already inaccessible), which spares three system calls per buffer.
class MappingCache {
 public:
  ~MappingCache() {
    for (const Mapping& m : free_) munmap(m.start, m.size);
  }
  void* take(size_t size) {
    for (size_t i = 0; i < free_.size(); ++i) {
      if (free_[i].size == size) {
        void* start = free_[i].start;
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
        return start;
      }
    }
    return nullptr;
  }
  void give(void* start, size_t size) {
    if (free_.size() == kKept) {
      munmap(free_.front().start, free_.front().size);
      free_.erase(free_.begin());
    }
    free_.push_back({start, size});
  }

 private:
  static constexpr size_t kKept = 16;
  std::vector<Mapping> free_;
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
