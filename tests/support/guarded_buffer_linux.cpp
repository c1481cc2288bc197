#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "support/guarded_buffer.h"

namespace qc_test {

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size), fill_(fill) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t data_pages = (size + page - 1) / page;
  mapping_size_ = (data_pages + 1) * page;
  mapping_ =
      mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  uint8_t* guard = static_cast<uint8_t*>(mapping_) + data_pages * page;
  mprotect(guard, page, PROT_NONE);
  data_ = guard - size;
  std::memset(data_, fill, size);
}

GuardedBuffer::~GuardedBuffer() {
  munmap(mapping_, mapping_size_);
}

}  // namespace qc_test
