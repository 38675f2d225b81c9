#pragma once
#include <cstdint>

// Image buffers are tens of megabytes. By default the C library maps each one
// afresh and unmaps it on free, so every new image pays for touching fresh
// pages. Programs that allocate images call this once, first thing in main,
// so freed image buffers are kept and reused.
namespace kp::sys {
void TuneAllocatorForImages();

// The memory the system could give this process now without swapping
// (MemAvailable of /proc/meminfo), in bytes; 0 when it cannot be told.
std::uint64_t AvailableMemoryBytes();
}  // namespace kp::sys
