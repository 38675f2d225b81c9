#include "image/scratch.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace kp {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Block {
  void* data;
  std::size_t size;
};

struct Pool {
  std::mutex lock;
  std::vector<Block> free;  // guarded by lock
  std::size_t kept = 0;     // sum of free[].size; guarded by lock
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: blocks may come back during exit
  return *pool;
}

}  // namespace

void* TakeScratch(std::size_t bytes, std::size_t& size) {
  if (bytes == 0) bytes = 1;
  Pool& pool = ThePool();
  {
    const std::lock_guard<std::mutex> hold(pool.lock);
    // The smallest kept block that fits and is not more than twice too big.
    std::size_t best = pool.free.size();
    for (std::size_t i = 0; i < pool.free.size(); ++i) {
      const std::size_t kept = pool.free[i].size;
      if (kept >= bytes && kept / 2 <= bytes && (best == pool.free.size() || kept < pool.free[best].size)) best = i;
    }
    if (best != pool.free.size()) {
      void* data = pool.free[best].data;
      size = pool.free[best].size;
      pool.kept -= size;
      pool.free.erase(pool.free.begin() + static_cast<std::ptrdiff_t>(best));
      return data;
    }
  }
  // A large block lies on whole huge pages and asks for them: first touching
  // it then costs one fault per 2 MB instead of one per 4 KB (on a virtual
  // machine a fresh 16 MB block otherwise takes longer to fault in than most
  // operations take to fill it).
  const bool large = bytes >= kHugePage;
  const std::size_t align = large ? kHugePage : 64;
  const std::size_t rounded = (bytes + align - 1) / align * align;
  void* data = std::aligned_alloc(align, rounded);
  if (!data) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  if (large) madvise(data, rounded, MADV_HUGEPAGE);  // a hint only
#endif
  size = rounded;
  return data;
}

void GiveScratch(void* data, std::size_t size) {
  if (!data) return;
  Pool& pool = ThePool();
  std::vector<void*> drop;
  {
    const std::lock_guard<std::mutex> hold(pool.lock);
    pool.free.push_back({data, size});
    pool.kept += size;
    // Over the limit: the oldest blocks go first.
    while (pool.kept > kScratchKeptBytes && !pool.free.empty()) {
      drop.push_back(pool.free.front().data);
      pool.kept -= pool.free.front().size;
      pool.free.erase(pool.free.begin());
    }
  }
  for (void* p : drop) std::free(p);
}

CScratch::CScratch(std::size_t bytes) { m_data = TakeScratch(bytes, m_size); }

CScratch::~CScratch() { GiveScratch(m_data, m_size); }

void ReleaseScratch() {
  Pool& pool = ThePool();
  std::vector<Block> drop;
  {
    const std::lock_guard<std::mutex> hold(pool.lock);
    drop.swap(pool.free);
    pool.kept = 0;
  }
  for (const Block& b : drop) std::free(b.data);
}

std::size_t KeptScratchBytes() {
  Pool& pool = ThePool();
  const std::lock_guard<std::mutex> hold(pool.lock);
  return pool.kept;
}

}  // namespace kp
