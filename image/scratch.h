#pragma once
// Scratch memory for image operations, kept between calls.
//
// Large working planes (the filters' intermediate float planes, medians) are
// taken from one process-wide pool and handed back when the operation ends,
// so that repeated operations on large images reuse memory the process has
// already touched instead of mapping and first-touching fresh pages on every
// call (which costs more than the arithmetic on a 16-megapixel plane).
//
// The pool keeps at most kScratchKeptBytes of free blocks; a block returned
// beyond that is freed. Blocks are 64-byte aligned and uninitialised.
// Thread-safe: any thread may take and return blocks.
#include <cstddef>

namespace kp {

inline constexpr std::size_t kScratchKeptBytes = std::size_t{1} << 30;

class CScratch {
 public:
  // A block of at least bytes bytes (a smaller request gets a kept block
  // only when it fills at least half of it). Throws std::bad_alloc.
  explicit CScratch(std::size_t bytes);
  ~CScratch();
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  void* Data() const { return m_data; }
  template <typename T>
  T* As() const {
    return static_cast<T*>(m_data);
  }
  std::size_t Size() const { return m_size; }

 private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
};

// The pool's own calls, for owners other than CScratch: TakeScratch returns
// a block of at least bytes bytes and its size in size (throws
// std::bad_alloc); GiveScratch hands it back with that size.
void* TakeScratch(std::size_t bytes, std::size_t& size);
void GiveScratch(void* data, std::size_t size);

// Frees every kept block (for a program about to go idle, and tests).
void ReleaseScratch();
// Bytes held in kept free blocks.
std::size_t KeptScratchBytes();

}  // namespace kp
