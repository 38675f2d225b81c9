#include "image/aligned.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kp {

// The heap's own address is kept in the pointer-sized slot just below the
// returned block, so AlignedFree can hand it back whatever the pointer width.
void* AlignedAlloc(unsigned size) {
  constexpr std::size_t kSlot = sizeof(void*);
  void* raw = std::calloc(1, std::size_t{size} + kSlot + 4);
  if (!raw) return nullptr;
  const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + kSlot + 3) & ~std::uintptr_t{3};
  std::memcpy(reinterpret_cast<void*>(at - kSlot), &raw, kSlot);
  return reinterpret_cast<void*>(at);
}

void AlignedFree(void* block) {
  if (!block) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<const unsigned char*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

}  // namespace kp
