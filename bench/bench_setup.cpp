// Benchmarks run with the allocator set up as the programs set it.
#include "platform/system/memory.h"

namespace {
const bool g_tuned = [] {
  kp::sys::TuneAllocatorForImages();
  return true;
}();
}  // namespace
