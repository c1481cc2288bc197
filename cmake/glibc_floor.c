/* Linked into the self-contained libQuelmoCodecs.so only (QC_DEPS_PREFIX),
 * to hold its glibc floor at 2.34 although it is built against 2.36: the
 * static C++ runtime, libgcc and FFmpeg would otherwise bind three newer
 * symbols. Each definition here is local to the library (the export map),
 * so it serves only the archives linked into it.
 *
 *   arc4random (2.36)       std::random_device of the static libstdc++
 *   _dl_find_object (2.35)  the exception unwinder of the static libgcc
 *   hypot (2.35)            FFmpeg; the 2.35 version only changed errno
 *                           handling, the older one stays in libm
 *   _ZGVbN2v_log2 (2.35)    libmvec's two-lane log2, which x265's fast-math
 *                           loops call (x86-64) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

/* Kernel randomness as glibc's own arc4random takes it: getrandom, else
 * /dev/urandom; with neither there is no safe answer, so, as glibc does, the
 * process ends. */
uint32_t arc4random(void) {
  uint32_t value;
  for (;;) {
    const ssize_t got = getrandom(&value, sizeof value, 0);
    if (got == (ssize_t)sizeof value) return value;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t got = read(fd, &value, sizeof value);
    close(fd);
    if (got == (ssize_t)sizeof value) return value;
  }
  abort();
}

/* The loaded object whose segments hold an address, found through
 * dl_iterate_phdr as the unwinder did before glibc 2.35: the unwinder reads
 * the eh_frame_hdr pointer (and the map bounds) only. */
struct object_search {
  uintptr_t address;
  struct dl_find_object* result;
};

static int visit_object(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct object_search* search = data;
  uintptr_t low = UINTPTR_MAX, high = 0;
  const ElfW(Phdr)* eh_frame = NULL;
  int inside = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type == PT_LOAD) {
      const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
      const uintptr_t end = start + segment->p_memsz;
      if (search->address >= start && search->address < end) inside = 1;
      if (start < low) low = start;
      if (end > high) high = end;
    } else if (segment->p_type == PT_GNU_EH_FRAME) {
      eh_frame = segment;
    }
  }
  if (!inside) return 0;
  memset(search->result, 0, sizeof *search->result);
  search->result->dlfo_map_start = (void*)low;
  search->result->dlfo_map_end = (void*)high;
  search->result->dlfo_eh_frame = eh_frame ? (void*)(info->dlpi_addr + eh_frame->p_vaddr) : NULL;
  return 1;
}

int _dl_find_object(void* address, struct dl_find_object* result) {
  struct object_search search = {(uintptr_t)address, result};
  return dl_iterate_phdr(visit_object, &search) ? 0 : -1;
}

/* hypot by its first version (the link wraps every hypot call here). */
#if defined(__x86_64__)
__asm__(".symver qc_hypot_first, hypot@GLIBC_2.2.5");
#elif defined(__aarch64__)
__asm__(".symver qc_hypot_first, hypot@GLIBC_2.17");
#else
#error "name hypot's first glibc version for this architecture"
#endif
double qc_hypot_first(double x, double y);
double __wrap_hypot(double x, double y);
double __wrap_hypot(double x, double y) {
  return qc_hypot_first(x, y);
}

#if defined(__x86_64__)
#include <emmintrin.h>

/* Two lanes of log2 by the scalar function (the vector ABI's SSE variant:
 * argument and result in xmm0). */
__m128d _ZGVbN2v_log2(__m128d x);
__m128d _ZGVbN2v_log2(__m128d x) {
  double lanes[2];
  _mm_storeu_pd(lanes, x);
  return _mm_set_pd(log2(lanes[1]), log2(lanes[0]));
}
#endif
