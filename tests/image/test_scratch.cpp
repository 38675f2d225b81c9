// The scratch pool: blocks come back to later operations instead of fresh
// memory, within the pool's limit.
#include "image/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "image/planes.h"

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

// Working planes of the filters come from the pool too: a plane's memory
// serves the next plane of its size, copies included.
TEST_F(ScratchPool, PlanesTakeTheirMemoryFromThePoolAndGiveItBack) {
  const float* first = nullptr;
  const float* second = nullptr;
  {
    CFloatPlane p(1000, 700);
    first = p.GetData();
    p.GetData()[0] = 1.5f;
    const CFloatPlane copy(p);
    second = copy.GetData();
    EXPECT_EQ(copy.GetData()[0], 1.5f);
    EXPECT_NE(second, first);
  }
  EXPECT_GE(KeptScratchBytes(), 2u * 1000 * 700 * sizeof(float));
  const CFloatPlane again(1000, 700);
  EXPECT_TRUE(again.GetData() == first || again.GetData() == second);
  EXPECT_EQ(again.GetData()[0], 0.0f);  // zero-filled as before
  {
    const CBytePlane bytes(3000, 1000);
    EXPECT_EQ(bytes.GetBytes()[2999999], 0);
  }
  EXPECT_GE(KeptScratchBytes(), 3000u * 1000);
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
