#pragma once
// Zero-filled heap blocks whose address is a multiple of 4.

namespace kp {

// A block of size bytes, all zero, 4-byte aligned (size 0 gives a valid
// block too); null when the heap refuses. Release it with AlignedFree only.
void* AlignedAlloc(unsigned size);
// Releases a block from AlignedAlloc; null is ignored.
void AlignedFree(void* block);

}  // namespace kp
