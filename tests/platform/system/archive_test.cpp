/*
 * Holds CArchive to fixed bytes in memory, then to its behaviour on disk. The layout tests store
 * through ToBytes() and load through FromBytes() against the same literal bytes, so an error
 * shared by writer and reader cannot cancel out. Bad input and misuse are expected to raise
 * CArchiveException, in most places with a particular m_cause. The file tests run in a fresh
 * directory and count its entries, which shows whether a temporary file stayed behind. The
 * replaced operator new serves the whole test binary but records sizes only while its flag is up.
 */
#include "platform/system/archive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "support/test_env.h"

// Records the largest single allocation while a test asks for it, to show that
// a damaged length is refused before memory is requested.
namespace {
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
}  // namespace

void* operator new(std::size_t n) {
  if (g_trackAllocations.load(std::memory_order_relaxed)) {
    // A failed exchange reloads prev, so the loop ends once n is stored or another thread has
    // recorded something at least as large.
    size_t prev = g_largestAllocation.load();
    while (n > prev && !g_largestAllocation.compare_exchange_weak(prev, n)) {
    }
  }
  // operator new must return a usable pointer even for size 0, while malloc(0) may return null,
  // which would be mistaken here for exhausted memory.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replacement new above takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Checks both directions against the literal bytes: the store must produce them exactly, and the
// load must give the value back and use them up.
template <class T>
void ExpectLayout(T value, const Bytes& bytes) {
  // The unary plus promotes uint8_t to int, so the trace prints 171 for 0xAB and not a raw
  // character.
  SCOPED_TRACE(::testing::Message() << "value " << +value);
  CArchive out = CArchive::ToBytes();
  out << value;
  EXPECT_EQ(out.Bytes(), bytes);
  CArchive in = CArchive::FromBytes(bytes);
  T back{};
  in >> back;
  EXPECT_EQ(back, value);
  EXPECT_EQ(in.Remaining(), 0u);
}

// Little-endian, two's complement and IEEE 754. For example, 1.5f is 0x3FC00000 and is stored as
// 00 00 C0 3F. The values -0.1f and 0.1 have no exact binary form, so they also pin the last
// rounded bits.
TEST(Archive, PrimitivesHaveTheWindowsByteLayout) {
  ExpectLayout<uint8_t>(0xAB, {0xAB});
  ExpectLayout<uint16_t>(0x1234, {0x34, 0x12});
  ExpectLayout<int16_t>(-2, {0xFE, 0xFF});
  ExpectLayout<int32_t>(0x01020304, {0x04, 0x03, 0x02, 0x01});
  ExpectLayout<int32_t>(-2, {0xFE, 0xFF, 0xFF, 0xFF});
  ExpectLayout<uint32_t>(0xDEADBEEF, {0xEF, 0xBE, 0xAD, 0xDE});
  ExpectLayout<float>(1.5f, {0x00, 0x00, 0xC0, 0x3F});
  ExpectLayout<float>(-0.1f, {0xCD, 0xCC, 0xCC, 0xBD});
  ExpectLayout<double>(-2.0, {0, 0, 0, 0, 0, 0, 0, 0xC0});
  ExpectLayout<double>(0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F});
}

// Lengths up to 254 take one byte. From 255 on, a 0xFF marker precedes a 16-bit length. 0xFFFE
// would fit in 16 bits, but after 0xFF that word marks a wide string, so this length already takes
// the next form: FF, FF FF, then 32 bits.
TEST(Archive, StringLengthPrefixTakesItsThreeFormsAtTheBoundaries) {
  struct Case {
    size_t length;
    Bytes prefix;
  };
  const Case cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {0x12345, {0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    // Running letters instead of one repeated character make a lost or shifted byte visible in the
    // comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

    CArchive out = CArchive::ToBytes();
    out << text;
    const Bytes expected = Concat(c.prefix, Bytes(text.begin(), text.end()));
    ASSERT_EQ(out.Bytes(), expected);

    CArchive in = CArchive::FromBytes(expected);
    std::string back;
    in >> back;
    EXPECT_EQ(back, text);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Archive, ValuesFollowEachOtherWithoutPadding) {
  CArchive out = CArchive::ToBytes();
  out << int32_t{7} << 2.5 << std::string("um") << uint8_t{1} << int32_t{-1};
  // Twenty bytes: 4 + 8 + (1 + 2) + 1 + 4. The double 2.5 begins directly at offset 4, where a
  // naturally aligned struct would leave a gap up to 8.
  const Bytes expected = {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 0x02, 'u', 'm', 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(out.Bytes(), expected);
}

// After the marker FF FE FF comes a length in the same stepped form as for narrow text. It counts
// UTF-16 units, not bytes or characters: the surrogate pair D83D DE00 has length 2 and loads as
// one four-byte UTF-8 sequence.
TEST(Archive, ReadsWideStringsIntoUtf8) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  Bytes longWide = {0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01};  // 256 units after a 16-bit length
  for (int i = 0; i < 256; ++i) longWide.insert(longWide.end(), {'w', 0x00});
  const Case cases[] = {
      {"short", {0xFF, 0xFE, 0xFF, 0x03, 'A', 0x00, 0xE9, 0x00, 0xAC, 0x20}, "A\xC3\xA9\xE2\x82\xAC"},
      {"empty", {0xFF, 0xFE, 0xFF, 0x00}, ""},
      {"surrogate pair", {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {"16-bit length", longWide, std::string(256, 'w')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CArchive in = CArchive::FromBytes(c.bytes);
    std::string back;
    in >> back;
    EXPECT_EQ(back, c.text);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Archive, WritesWideStringsInTheMarkedForm) {
  CArchive out = CArchive::ToBytes();
  out.WriteWideString("A\xC3\xA9");
  // The length is 2 although the UTF-8 argument has three bytes, because the text is converted
  // before its units are counted.
  const Bytes expected = {0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 0xE9, 0x00};
  EXPECT_EQ(out.Bytes(), expected);
}

// Bytes that form valid UTF-8 pass unchanged, others are converted. In "C E9 l" the E9 lacks its
// continuation bytes, so it is read as Windows-1252 and becomes C3 A9. The range 0x80 to 0x9F
// needs a table of its own: 0x80 is U+20AC there, not U+0080.
TEST(Archive, NarrowTextThatIsNotUtf8IsTakenAsWindows1252) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8 kept", {0x02, 0xC3, 0xA9}, "\xC3\xA9"},
      {"Latin letters", {0x03, 'C', 0xE9, 'l'}, "C\xC3\xA9l"},
      {"0x80..0x9F range", {0x03, 0x80, 0x93, 0x9F}, "\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8"},
      {"micro sign", {0x02, 0xB5, 'm'}, "\xC2\xB5m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CArchive in = CArchive::FromBytes(c.bytes);
    std::string back;
    in >> back;
    EXPECT_EQ(back, c.text);
  }
}

TEST(Archive, ReadingPastTheEndThrowsEndOfFileAndConsumesNothing) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(CArchive&)> read;
  };
  // In each case the read wants more bytes than the archive holds. The last one shows that Read
  // throws as well and does not return a short count.
  const Case cases[] = {
      {"byte from nothing",
       {},
       [](CArchive& a) {
         uint8_t v;
         a >> v;
       }},
      {"word from one byte",
       {1},
       [](CArchive& a) {
         uint16_t v;
         a >> v;
       }},
      {"long from three bytes",
       {1, 2, 3},
       [](CArchive& a) {
         int32_t v;
         a >> v;
       }},
      {"dword from three bytes",
       {1, 2, 3},
       [](CArchive& a) {
         uint32_t v;
         a >> v;
       }},
      {"float from two bytes",
       {1, 2},
       [](CArchive& a) {
         float v;
         a >> v;
       }},
      {"double from seven bytes",
       {1, 2, 3, 4, 5, 6, 7},
       [](CArchive& a) {
         double v;
         a >> v;
       }},
      {"block longer than the data",
       {1, 2, 3},
       [](CArchive& a) {
         char b[4];
         a.Read(b, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CArchive in = CArchive::FromBytes(c.bytes);
    try {
      c.read(in);
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    // A failed read is all or nothing: the position stays where it was, even though some of the
    // wanted bytes were present.
    EXPECT_EQ(in.Remaining(), c.bytes.size());
  }
}

TEST(Archive, DamagedStringLengthsEndTheReadBeforeAnyLargeAllocation) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each length claims more than follows. The 16-bit case announces 0x1000 bytes and has one, the
  // wide case announces 3 units (6 bytes) and has 5 bytes, and the huge ones reach 0xFFFFFFF0 and
  // 0x1000000000000000. In the last case the length field itself is incomplete.
  const Case cases[] = {
      {"short string", {0x05, 'a', 'b'}},
      {"16-bit length beyond the data", {0xFF, 0x00, 0x10, 'a'}},
      {"huge 32-bit length", {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'}},
      {"huge 64-bit length", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x10}},
      {"wide string beyond the data", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 'b', 0x00, 'c'}},
      {"huge wide length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F}},
      {"prefix cut short", {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CArchive in = CArchive::FromBytes(c.bytes);
    std::string s;
    // The maximum is cleared before tracking begins, and tracking ends before the expectations
    // run, so that allocations made by the test framework are not counted.
    g_largestAllocation = 0;
    g_trackAllocations = true;
    int cause = -1;
    try {
      in >> s;
    } catch (const CArchiveException& e) {
      cause = e.m_cause;
    }
    g_trackAllocations = false;
    EXPECT_EQ(cause, CArchiveException::endOfFile);
    // The bound leaves room for small incidental allocations, yet even the least of the large
    // claims, 4096 bytes, would break it if the string were sized first.
    EXPECT_LT(g_largestAllocation.load(), 4096u);
  }
}

TEST(Archive, WrongDirectionIsRefused) {
  CArchive loading = CArchive::FromBytes({1, 2, 3, 4});
  try {
    loading << int32_t{1};
    ADD_FAILURE() << "write to a loading archive";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
  CArchive storing = CArchive::ToBytes();
  try {
    int32_t v;
    storing >> v;
    ADD_FAILURE() << "read from a storing archive";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  // The refused operation must not have switched either archive to the other mode.
  EXPECT_TRUE(loading.IsLoading());
  EXPECT_FALSE(loading.IsStoring());
  EXPECT_TRUE(storing.IsStoring());
}

class ArchiveFile : public ::testing::Test {
 protected:
  // The directory carries the test's name, so tests do not share files. Clearing it first removes
  // what an aborted run left, which the expected results of EntriesInDir depend on.
  void SetUp() override {
    dir_ = kp::test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteAll(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  size_t EntriesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(ArchiveFile, FileRoundTripAcrossTheBufferSize) {
  const fs::path path = dir_ / "doc.kpf";
  std::vector<uint8_t> block(200'000);
  // The block is large, the values after it are many and tiny, so both kinds of write meet the
  // buffer limits in one file.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  {
    CArchive ar(path, CArchive::store);
    ASSERT_TRUE(ar.IsOpen());
    ar << int32_t{640} << int32_t{480} << 0.25 << std::string("caption");
    ar.Write(block.data(), block.size());
    for (int i = 0; i < 30000; ++i) ar << static_cast<uint16_t>(i);
    ar << std::string(300, 'z');
    ASSERT_TRUE(ar.Close());
  }
  // In order: two int32, the double, the caption (1 length byte + 7), the block, 30000 two-byte
  // values, and the tail with its three-byte length prefix, 260327 bytes in total.
  const uint64_t size = 4 + 4 + 8 + 8 + block.size() + 60000 + 3 + 300;
  ASSERT_EQ(fs::file_size(path), size);

  CArchive in(path, CArchive::load);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(in.Remaining(), size);
  int32_t w, h;
  double scale;
  std::string caption;
  in >> w >> h >> scale >> caption;
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(scale, 0.25);
  EXPECT_EQ(caption, "caption");
  // 24 is the header read so far: 4 + 4 + 8 + 8. Remaining has to count what the program consumed,
  // not what was fetched into a buffer.
  EXPECT_EQ(in.Remaining(), size - 24);
  std::vector<uint8_t> back(block.size());
  EXPECT_EQ(in.Read(back.data(), back.size()), back.size());
  EXPECT_EQ(back, block);
  for (int i = 0; i < 30000; ++i) {
    uint16_t v;
    in >> v;
    ASSERT_EQ(v, static_cast<uint16_t>(i));
  }
  std::string tail;
  in >> tail;
  EXPECT_EQ(tail, std::string(300, 'z'));
  EXPECT_EQ(in.Remaining(), 0u);
  uint8_t extra;
  EXPECT_THROW(in >> extra, CArchiveException);
}

// Covers two ways of dropping a store, destruction without Close and an explicit Abort. Both must
// leave the old content and no second entry in the directory.
TEST_F(ArchiveFile, StoringWritesNothingUntilClosed) {
  const fs::path path = dir_ / "doc.kpf";
  WriteAll(path, "old content");
  {
    CArchive ar(path, CArchive::store);
    ASSERT_TRUE(ar.IsOpen());
    ar << std::string("new content");
    EXPECT_EQ(ReadAll(path), "old content");
  }  // destroyed without Close
  EXPECT_EQ(ReadAll(path), "old content");
  EXPECT_EQ(EntriesInDir(), 1u);

  CArchive ar(path, CArchive::store);
  ar << int32_t{5};
  ar.Abort();
  EXPECT_EQ(ReadAll(path), "old content");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(ArchiveFile, FailedWriteKeepsTheOldFile) {
  const fs::path path = dir_ / "doc.kpf";
  WriteAll(path, "old content");
  // A file size limit makes the writes fail as a full disk would.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process. When it is ignored, the write beyond the limit returns an
  // error that the archive can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // limit again afterwards.
  small.rlim_cur = 100'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  // Both flags start at the opposite of the expected outcome, so a step that never ran cannot
  // pass.
  bool threw = false;
  bool closed = true;
  {
    CArchive ar(path, CArchive::store);
    ASSERT_TRUE(ar.IsOpen());
    const std::vector<uint8_t> chunk(1 << 20, 0x55);
    try {
      ar.Write(chunk.data(), chunk.size());
      ar << int32_t{1};
    } catch (const CArchiveException& e) {
      threw = e.m_cause == CArchiveException::genericException;
    }
    // Close after a failed write has to return false and must not put the incomplete data in place
    // of the old file.
    closed = ar.Close();
  }
  // Limit and signal handler belong to the whole process, so they are restored before the
  // expectations and before later tests write files.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(threw);
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadAll(path), "old content");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(ArchiveFile, CloseReportsAFailedRename) {
  const fs::path path = dir_ / "doc.kpf";
  CArchive ar(path, CArchive::store);
  ASSERT_TRUE(ar.IsOpen());
  ar << int32_t{1};
  fs::create_directory(path);  // the rename can no longer replace it
  EXPECT_FALSE(ar.Close());
  EXPECT_TRUE(fs::is_directory(path));
  // The one entry is the directory made above, so the temporary file is gone after the failed
  // rename.
  EXPECT_EQ(EntriesInDir(), 1u);
}

// Opening does not throw on failure. The caller learns of it from IsOpen, or from the exception at
// the first transfer, and a failed store does not create the missing parent folders.
TEST_F(ArchiveFile, UnopenableFilesGiveAClosedArchive) {
  CArchive missing(dir_ / "missing.kpf", CArchive::load);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Remaining(), 0u);
  int32_t v;
  EXPECT_THROW(missing >> v, CArchiveException);

  CArchive noFolder(dir_ / "no" / "such" / "doc.kpf", CArchive::store);
  EXPECT_FALSE(noFolder.IsOpen());
  EXPECT_THROW(noFolder << int32_t{1}, CArchiveException);
  EXPECT_FALSE(noFolder.Close());
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(ArchiveFile, ReplacingKeepsTheFilePermissions) {
  const fs::path path = dir_ / "shared.kpf";
  WriteAll(path, "old");
  fs::permissions(path,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  CArchive ar(path, CArchive::store);
  ar << int32_t{1};
  ASSERT_TRUE(ar.Close());
  // A new file that replaces the old one would bring its own mode, so the store has to carry the
  // old permissions over.
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(fs::file_size(path), 4u);
}

}  // namespace
