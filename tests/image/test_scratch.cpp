// The scratch pool: blocks come back to later operations instead of fresh
// memory, within the pool's limit.
#include "image/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace kp {
namespace {

class ScratchPool : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseScratch(); }
  void TearDown() override { ReleaseScratch(); }
};

TEST_F(ScratchPool, AReturnedBlockServesTheNextRequestOfAboutItsSize) {
  void* first = nullptr;
  {
    CScratch a(10'000'000);
    first = a.Data();
    std::memset(a.Data(), 1, a.Size());
  }
  EXPECT_GE(KeptScratchBytes(), 10'000'000u);
  CScratch again(9'000'000);  // a little smaller: the kept block fits
  EXPECT_EQ(again.Data(), first);
  EXPECT_EQ(KeptScratchBytes(), 0u);
  CScratch other(9'000'000);  // the kept block is taken: a new one
  EXPECT_NE(other.Data(), first);
}

TEST_F(ScratchPool, ABlockMoreThanTwiceTheRequestIsLeftForLargerWork) {
  void* big = nullptr;
  {
    CScratch a(8'000'000);
    big = a.Data();
  }
  CScratch small(1'000);
  EXPECT_NE(small.Data(), big);
  EXPECT_GE(KeptScratchBytes(), 8'000'000u);
}

TEST_F(ScratchPool, BlocksAreAlignedForVectorLoads) {
  for (std::size_t bytes : {1u, 63u, 4097u, 1'000'003u}) {
    CScratch s(bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.Data()) % 64, 0u) << bytes;
    EXPECT_GE(s.Size(), bytes);
  }
}

TEST_F(ScratchPool, KeepsNoMoreThanItsLimit) {
  {
    // Three blocks of 40 % of the limit each, all returned: one is dropped.
    const std::size_t part = kScratchKeptBytes / 10 * 4;
    CScratch a(part), b(part), c(part);
  }
  EXPECT_LE(KeptScratchBytes(), kScratchKeptBytes);
  EXPECT_GT(KeptScratchBytes(), 0u);
}

TEST_F(ScratchPool, ThreadsTakeAndReturnBlocksConcurrently) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        CScratch s(1000 + 1000 * ((i + t) % 5));
        std::memset(s.Data(), t, s.Size());
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_LE(KeptScratchBytes(), kScratchKeptBytes);
}

}  // namespace
}  // namespace kp
