/*
 * Puts the buffer's bytes at the very end of freshly committed pages and makes the page behind
 * them inaccessible.
 */
#include <windows.h>

#include <cstring>
#include <new>

#include "support/guarded_buffer.h"

namespace qc_test {

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : size_(size), fill_(fill) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  const size_t data_pages = (size + page - 1) / page;
  mapping_size_ = (data_pages + 1) * page;
  mapping_ = VirtualAlloc(nullptr, mapping_size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!mapping_) throw std::bad_alloc();
  uint8_t* guard = static_cast<uint8_t*>(mapping_) + data_pages * page;
  DWORD previous = 0;
  VirtualProtect(guard, page, PAGE_NOACCESS, &previous);
  // With 4096-byte pages, 5000 bytes take two data pages, and data_ starts at offset 8192 - 5000 =
  // 3192.
  data_ = guard - size;
  std::memset(data_, fill, size);
}

GuardedBuffer::~GuardedBuffer() {
  // MEM_RELEASE needs the base address and size 0.
  VirtualFree(mapping_, 0, MEM_RELEASE);
}

}  // namespace qc_test
