#include "platform/system/memory.h"

#include <malloc.h>

namespace kp::sys {

void TuneAllocatorForImages() {
  // 32 MiB is the largest mapping threshold the allocator accepts on 64-bit.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace kp::sys
