/*
 * Sets two glibc malloc limits for the whole process and reads one kibibyte figure from the
 * kernel's memory table.
 */
#include "platform/system/memory.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace kp::sys {

void TuneAllocatorForImages() {
  // 32 MiB is the largest mapping threshold the allocator accepts on 64-bit.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

std::uint64_t AvailableMemoryBytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  std::uint64_t kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long v = 0;
    if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%llu", &v) == 1) {
      kib = v;
      break;
    }
  }
  std::fclose(f);
  // A count above UINT64_MAX / 1024 would lose its top bits in the shift, so it saturates; 2048
  // kiB gives 2097152.
  return kib > (UINT64_MAX >> 10) ? UINT64_MAX : kib << 10;
}

}  // namespace kp::sys
