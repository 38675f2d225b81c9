// The image database on real SQLite files in a scratch folder. Fixture rows are written and read
// back through Qt SQL directly, not through the classes under test.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "measure/db/image_database.h"
#include "support/sqlite_files.h"
#include "support/storage.h"
#include "support/test_env.h"

namespace kp {
namespace {

namespace fs = std::filesystem;
using Status = CImageDatabase::Status;
constexpr auto Column = &test::SqlColumn;
constexpr auto Exec = &test::ExecSql;

// Binary mode keeps NUL and line-end bytes as they are. A missing file reads as an empty string,
// just like an empty one, so a test that expects no bytes has to check the file's size as well.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can already read or store it. Earlier content is truncated, and a failed write is not
// reported here.
void WriteAll(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Keeps the order of the rows, so comparing the result with a vector checks the sort order along
// with the content.
std::vector<std::string> Captions(const std::vector<ImageRecord>& rows) {
  std::vector<std::string> out;
  for (const ImageRecord& r : rows) out.push_back(r.caption);
  return out;
}

// Directory iteration has no defined order, hence the set. Subfolders are listed by name too but
// not entered, and hidden files count, so a forgotten scratch file makes a comparison fail.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

CMeasureRecordList Results(std::initializer_list<MEASUREITEMINFO> records) {
  CMeasureRecordList list;
  for (const MEASUREITEMINFO& r : records) list.Append(r);
  return list;
}

// Gives each test a folder named after the test, with a fresh database in it. The paths of the
// database, the image folder and the working document all hang off dir, so dir has to be set
// first. The image folder is not created here, because making it is part of what Open is tested
// for.
class ImageDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kp::test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run left, since CreateImageDatabase refuses a file that already
    // exists. The name of a parameterized test contains a slash, which makes dir two levels deep;
    // create_directories makes both.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "Kp9.mdb";
    images = dir / "Kp9_Database_Images";
    document = dir / "Kp9.kpf";
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so the tests can take the
    // database file for granted.
    ASSERT_TRUE(CreateImageDatabase(file.string(), &error)) << error;
  }

  // Stores `bytes` as the document of a record.
  Status Put(CImageDatabase& db, const std::string& caption, const std::string& date, const std::string& bytes,
             const CMeasureRecordList& results = {}, bool replace = false, const std::string& author = "Ann",
             const std::string& description = "") {
    // Store takes the path of a document, not its bytes, so the bytes go to the shared working
    // file first and overwrite what a previous Put or Fetch left there. The record's path field
    // stays empty, and the row read back carries the path inside the image folder.
    WriteAll(document, bytes);
    return db.Store(document.string(), {caption, date, author, description, ""}, results, replace);
  }

  // The trailing slash matters: stored paths are compared with Folder() followed by the file name,
  // as in Folder() + "HeLa-1.df".
  std::string Folder() const { return images.string() + "/"; }

  fs::path dir, file, images, document;
};

TEST_F(ImageDatabaseTest, OpensOnlyAFileWithBothTablesAndSaysWhatFailed) {
  CImageDatabase db;
  EXPECT_FALSE(db.Open((dir / "none.mdb").string(), Folder()));
  EXPECT_NE(db.LastError().find("none.mdb"), std::string::npos) << db.LastError();
  EXPECT_FALSE(db.IsOpen());

  const fs::path half = dir / "half.mdb";
  // The image table is present and only the result table is missing, so Open has to look at both
  // and name the one it could not open.
  Exec(half, {"CREATE TABLE tblImageList (ID INTEGER PRIMARY KEY, Caption TEXT, Date TEXT, Author TEXT, "
              "Description TEXT, Path TEXT)"});
  EXPECT_FALSE(db.Open(half.string(), Folder())) << "a table that did not open is a failure";
  EXPECT_NE(db.LastError().find("tblParamList"), std::string::npos) << db.LastError();
  EXPECT_FALSE(db.IsOpen());
  // On a closed database a search gives -1, which callers must keep apart from 0, a search that
  // ran and found nothing.
  EXPECT_EQ(db.SearchAuthor("A"), -1);

  // The same object is used again after two failed opens, so a failed Open may not leave anything
  // behind that blocks a later one.
  ASSERT_TRUE(db.Open(file.string(), Folder())) << db.LastError();
  EXPECT_TRUE(db.Rows().empty());
  EXPECT_TRUE(fs::is_directory(images)) << "the image folder is made on open";

  std::string error;
  EXPECT_FALSE(CreateImageDatabase(file.string(), &error)) << "an existing database is never replaced";
  EXPECT_FALSE(error.empty());
}

TEST_F(ImageDatabaseTest, StoresFindsFetchesAndDeletesLeavingNothingBehind) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  const CMeasureRecordList monday = Results({{kCommandCircle, kParameterRadius, 12.5, "um", 1700000000},
                                             {kCommandCircle, kParameterArea, 490.87, "um2", 1700000000},
                                             {kCommandCellCount, kParameterNumber, 31, " ", 0}});
  // The length is given because the document contains a NUL: seven letters, then the bytes 0, 1
  // and 255, make 10. Built from the literal alone, the string would end after "doc-one" and the
  // test would no longer show that documents are copied as bytes.
  ASSERT_EQ(Put(db, "HeLa-1", "2026-12-07 09:15:00", std::string("doc-one\0\x01\xff", 10), monday), Status::kOk)
      << db.LastError();
  ASSERT_EQ(Put(db, "HeLa-2", "2026-12-07 23:59:30", "doc-two",
                Results({{kCommandCircle, kParameterRadius, 40.0, "um", 1700000100}})),
            Status::kOk);
  ASSERT_EQ(Put(db, "dish", "2026-12-08 00:00:00", "doc-three",
                Results({{kCommandPointToPoint, kParameterDistance, 12.5, "um", 1700000200}})),
            Status::kOk);

  ASSERT_EQ(db.ShowAll(), Status::kOk);
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"dish", "HeLa-2", "HeLa-1"})) << "newest first";
  const ImageRecord first = db.Rows().back();
  EXPECT_EQ(first, (ImageRecord{"HeLa-1", "2026-12-07 09:15:00", "Ann", "", Folder() + "HeLa-1.df"}));

  // Lower-case "hela" has to find both HeLa records, and the rows keep the newest-first order of
  // the full list.
  EXPECT_EQ(db.SearchCaption("hela"), 2);
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"HeLa-2", "HeLa-1"}));
  EXPECT_EQ(db.SearchDate("2026-12-07", "2026-12-07"), 2) << "the whole last day is searched";
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"HeLa-2", "HeLa-1"}));
  EXPECT_EQ(db.SearchDate("2026-12-08", "2026-12-31"), 1);
  EXPECT_EQ(db.SearchParameterRange(kParameterRadius, 10.0, 20.0), 1);
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"HeLa-1"}));
  EXPECT_EQ(db.SearchParameterRange(kParameterRadius, 12.5, 40.0), 2) << "both bounds included";
  EXPECT_EQ(db.SearchParameterRange(kParameterDistance, 0, 1e9), 1) << "another parameter's 12.5 is not a radius";
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"dish"}));

  ASSERT_EQ(db.Fetch("HeLa-1", document.string()), Status::kOk);
  EXPECT_EQ(ReadAll(document), std::string("doc-one\0\x01\xff", 10));
  CMeasureRecordList back;
  ASSERT_EQ(db.LoadMeasureRecords(back, "HeLa-1"), Status::kOk);
  ASSERT_EQ(back.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // Everything but the time must survive the trip through the table, in the order in which the
    // results were appended. The first two were stored with time 1700000000 and come back with 0.
    MEASUREITEMINFO expected = monday.Records()[static_cast<size_t>(i)];
    expected.time = 0;  // the key is not stored
    EXPECT_EQ(back.Records()[static_cast<size_t>(i)], expected) << i;
  }

  ASSERT_EQ(db.Delete("HeLa-1"), Status::kOk) << db.LastError();
  // A second delete of the same caption reports that nothing was there, which a caller can tell
  // from a delete that failed.
  EXPECT_EQ(db.Delete("HeLa-1"), Status::kNotFound);
  ASSERT_EQ(db.ShowAll(), Status::kOk);
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"dish", "HeLa-2"}));
  EXPECT_EQ(FilesIn(images), (std::set<std::string>{"HeLa-2.df", "dish.df"}));
  db.Close();
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblParamList WHERE Caption = 'HeLa-1'"),
            (std::vector<std::string>{"0"}));
  // Five results were stored in all, three of them for HeLa-1. The two left belong to HeLa-2 and
  // dish, so the delete went by caption and took no neighbour's results.
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblParamList"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblPendingFile"), (std::vector<std::string>{"0"}));
}

TEST_F(ImageDatabaseTest, UserTextIsStoredAndMatchedLiterally) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  // The captions come in pairs that a pattern match would confuse: "a_b" with "axb" if the
  // underscore were a wildcard, "100% done" with "100 percent" if the percent sign were one.
  // Others carry quotes, SQL and comment marks, or letters outside ASCII.
  const std::vector<std::string> captions = {
      "o'brien", "100% done",  "100 percent", "a_b",        "axb", "x; DROP TABLE tblImageList; --",
      "-- note", "Zellkörper", "Zellkern",    "naïve \"q\""};
  for (size_t i = 0; i < captions.size(); ++i) {
    // 1 + i % 9 keeps the day to a single digit behind the 0; the tenth caption gets 2026-12-01
    // again. The author is the caption behind "au" and the description holds it between "desc "
    // and " end", so one table of cases can serve several searches.
    ASSERT_EQ(Put(db, captions[i], "2026-12-0" + std::to_string(1 + i % 9) + " 10:00:00", "d", {}, false,
                  "au" + captions[i], "desc " + captions[i] + " end"),
              Status::kOk)
        << captions[i] << ": " << db.LastError();
  }
  struct Case {
    const char* text;
    std::set<std::string> found;
  };
  // Caption and author are matched from their start. So "--" finds only "-- note", although the
  // DROP TABLE caption ends in the same two characters, and "%" finds nothing, although "100%
  // done" contains it.
  const Case cases[] = {
      {"o'b", {"o'brien"}},
      {"100%", {"100% done"}},
      {"a_", {"a_b"}},
      {"x; DROP", {"x; DROP TABLE tblImageList; --"}},
      {"--", {"-- note"}},
      {"Zellk\xc3\xb6", {"Zellkörper"}},
      {"Zellk", {"Zellkörper", "Zellkern"}},
      {"naïve \"", {"naïve \"q\""}},
      {"%", {}},
      {"_", {}},
      {"\\", {}},
  };
  auto asSet = [](const std::vector<ImageRecord>& rows) {
    std::set<std::string> out;
    for (const ImageRecord& r : rows) out.insert(r.caption);
    return out;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db.SearchCaption(c.text), static_cast<long>(c.found.size())) << c.text;
    EXPECT_EQ(asSet(db.Rows()), c.found) << "caption " << c.text;
    // With "au" in front of both the stored author and the search text, the author search must
    // give the same set as the caption search.
    db.SearchAuthor(std::string("au") + c.text);
    EXPECT_EQ(asSet(db.Rows()), c.found) << "author " << c.text;
  }
  // A description is matched anywhere in the text, unlike a caption: here the text found stands in
  // the middle, before " end".
  EXPECT_EQ(db.SearchDescription("; --"), 1);
  EXPECT_EQ(db.SearchDescription("% d"), 1);
  EXPECT_EQ(asSet(db.Rows()), (std::set<std::string>{"100% done"}));
  EXPECT_EQ(db.SearchDescription("_b end"), 1) << "a_b only; '_' is no wildcard matching 'axb end'";
  EXPECT_EQ(asSet(db.Rows()), (std::set<std::string>{"a_b"}));
  EXPECT_EQ(db.SearchDescription("_b"), 1) << "two characters, read row by row";
  EXPECT_EQ(asSet(db.Rows()), (std::set<std::string>{"a_b"}));
  EXPECT_EQ(db.SearchDescription("\"Q\" E"), 1);
  EXPECT_EQ(asSet(db.Rows()), (std::set<std::string>{"naïve \"q\""}));
  // Case is disregarded beyond ASCII here: the capital Ö of the search has to match the ö stored
  // in "Zellkörper".
  EXPECT_EQ(db.SearchDescription("ZELLKÖRP"), 1);
  EXPECT_EQ(asSet(db.Rows()), (std::set<std::string>{"Zellkörper"}));
  ASSERT_EQ(db.Delete("a_b"), Status::kOk);
  EXPECT_EQ(db.SearchDescription("_b end"), 0) << "a deleted record is not found by its description";
  db.Close();
  // Ten records were stored and one was deleted. A count of nine also shows that the caption
  // holding a DROP TABLE statement was stored as text and not run.
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblImageList"), (std::vector<std::string>{"9"}));
  EXPECT_EQ(Column(file, "SELECT Caption FROM tblImageList WHERE Caption LIKE 'x;%'"),
            (std::vector<std::string>{"x; DROP TABLE tblImageList; --"}));
}

// Texts go to the engine as UTF-16 and its LIKE and full-text parsers stop at a NUL: a search for
// "Ann\0Bob" found the author "Ann", and bytes that are not UTF-8 came back as U+FFFD.
TEST_F(ImageDatabaseTest, TextsAreKeptByteForByteOrRefusedWhole) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  const std::string author = "Ann", description = "nuclei stained";
  ASSERT_EQ(Put(db, "plain", "2026-12-01 10:00:00", "d", {}, false, author, description), Status::kOk);
  const std::string kept[] = {
      std::string("tab\tline\nreturn\r del\x7F"),                      // control characters stay in texts
      std::string("no BOM \xEF\xBB\xBF in the middle"),                  // U+FEFF not at the start
      std::string("\xEF\xB7\x90 \xF0\x9F\x94\xAC \xF4\x8F\xBF\xBF"),  // U+FDD0, U+1F52C, U+10FFFF
      std::string("Zellk\xC3\xB6rper \xE2\x80\x94 \xCE\xBC" "m"),
  };
  for (size_t i = 0; i < std::size(kept); ++i) {
    // The odd texts go into author and description only, under a plain caption, because
    // CleanCaption drops control characters: the first text could not come back unchanged as a
    // caption.
    const std::string caption = "kept" + std::to_string(i);
    ASSERT_EQ(Put(db, caption, "2026-12-02 10:00:00", "d", {}, false, kept[i], kept[i]), Status::kOk)
        << db.LastError();
    ImageRecord back;
    ASSERT_EQ(db.Find(caption, &back), Status::kOk);
    EXPECT_EQ(back.author, kept[i]) << i;
    EXPECT_EQ(back.description, kept[i]) << i;
  }
  ASSERT_EQ(Put(db, "Zellk\xC3\xB6rper \xCE\xBC", "2026-12-02 11:00:00", "d"), Status::kOk);
  ImageRecord greek;
  EXPECT_EQ(db.Find("Zellk\xC3\xB6rper \xCE\xBC", &greek), Status::kOk);
  EXPECT_EQ(greek.caption, "Zellk\xC3\xB6rper \xCE\xBC");

  const std::string refused[] = {
      std::string("Ann\0Bob", 7),   // NUL
      std::string("Ann\xEF\xBF\xBF"),  // U+FFFF, U+FFFD on the way back
      std::string("Ann\xEF\xBF\xBE"),  // U+FFFE
      std::string("Ann\xFF"),       // no UTF-8 byte
      std::string("Ann\x80"),       // a lone continuation byte
      std::string("Ann\xC3"),       // a character cut short
      std::string("Ann\xC1\x81"),   // an overlong 'A'
      std::string("Ann\xED\xA0\x80"),  // a surrogate
  };
  // Each text goes through every way in: the searches, Find, the loading of results, and the
  // author and description of a store. A text is put behind a stored value, as in "plain" + text,
  // so that an engine which stopped at the bad byte would find the record "plain" and give the
  // fault away.
  for (const std::string& text : refused) {
    const std::string shown = testing::PrintToString(text);
    EXPECT_EQ(db.SearchAuthor(text), -1) << shown;
    EXPECT_NE(db.LastError().find("cannot keep as it is"), std::string::npos) << shown;
    EXPECT_EQ(db.SearchDescription(description + text), -1) << shown;
    // Cutting two bytes off leaves texts such as "n\xFF", too short for a trigram. They are
    // searched row by row and not through the index, so that path needs its own check of the text.
    EXPECT_EQ(db.SearchDescription(text.substr(2)), -1) << shown << " (short)";
    EXPECT_EQ(db.SearchCaption("pla" + text), -1) << shown;
    EXPECT_EQ(db.Find("plain" + text, nullptr), Status::kTextRefused) << shown;
    CMeasureRecordList list;
    EXPECT_EQ(db.LoadMeasureRecords(list, "plain" + text), Status::kTextRefused) << shown;
    EXPECT_EQ(Put(db, "other", "2026-12-03 10:00:00", "d", {}, false, text, ""), Status::kTextRefused) << shown;
    // The author is good this time and only the description is bad, so the message must name the
    // description.
    EXPECT_EQ(Put(db, "other", "2026-12-03 10:00:00", "d", {}, false, "Bo", "x" + text), Status::kTextRefused)
        << shown;
    EXPECT_NE(db.LastError().find("description"), std::string::npos) << shown;
  }
  EXPECT_EQ(Put(db, "cap\xFF", "2026-12-03 10:00:00", "d"), Status::kTextRefused);
  // U+FEFF at the start is dropped as a byte-order mark: "\uFEFFAnn" would find "Ann".
  const std::string marked = "\xEF\xBB\xBF" "Ann";
  EXPECT_EQ(db.SearchAuthor(marked), -1);
  EXPECT_EQ(Put(db, "other", "2026-12-03 10:00:00", "d", {}, false, marked, ""), Status::kTextRefused);
  EXPECT_EQ(Put(db, marked, "2026-12-03 10:00:00", "d"), Status::kTextRefused);
  db.Close();
  // Six records are right: "plain", the four kept texts and the caption with Greek and German
  // letters. The six files counted next show that a refused store leaves no document copy in the
  // image folder either.
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblImageList"), (std::vector<std::string>{"6"}))
      << "nothing refused was stored";
  EXPECT_EQ(FilesIn(images).size(), 6u);
}

// A pasted page searched as a Description: the search holds a bounded number of the text's
// trigrams, so its work follows the index, and the whole text is still what must match. The same
// text as an Author search is not refused for its length.
TEST_F(ImageDatabaseTest, AMegabyteDescriptionSearchFindsTheRecordHoldingIt) {
  // The fixed seed builds the same page on every run, so a failure can be repeated.
  std::mt19937 random(34);
  const char* words[] = {"cell", "nucleus", "stain", "DAPI", "mitosis", "field", "focus", "slide", "edge", "blur"};
  std::string page;
  while (page.size() < (1u << 20)) page += std::string(words[random() % std::size(words)]) + " ";
  std::string altered = page;
  altered[altered.size() / 2 + 1] = '#';  // one character differs: the sampled trigrams alone may not see it
  std::string shouted = page;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Authors longer than the engine takes as a Like pattern (50,000 bytes), alike for their first 80,000.
  const std::string author = page.substr(0, 100000) + " et al.";
  std::string otherAuthor = author;
  // The two authors part at byte 80,000. A search with the first 70,000 bytes must therefore find
  // both, and one with the first 100,000 only the record "whole", which fails if the search text
  // is cut to a shorter pattern.
  otherAuthor[80000] = '#';

  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  ASSERT_EQ(Put(db, "whole", "2026-12-01 10:00:00", "d", {}, false, author, "notes: " + page + " end"),
            Status::kOk);
  ASSERT_EQ(Put(db, "altered", "2026-12-02 10:00:00", "d", {}, false, otherAuthor, altered), Status::kOk);
  ASSERT_EQ(Put(db, "short", "2026-12-03 10:00:00", "d", {}, false, "Ann", page.substr(0, 1000)), Status::kOk);
  EXPECT_EQ(db.SearchDescription(page), 1);
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"whole"}));
  EXPECT_EQ(db.SearchDescription(shouted), 1) << "case is disregarded as for short texts";
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"whole"}));
  // All three descriptions hold the first 500 characters: the altered one differs only near the
  // middle of its megabyte, and the short one keeps the first 1,000.
  EXPECT_EQ(db.SearchDescription(page.substr(0, 500)), 3);
  // In "whole" the page is followed by " end", so the page with an x behind it occurs nowhere. A
  // search that compared only a sample of the text could still report a hit.
  EXPECT_EQ(db.SearchDescription(page + "x"), 0);

  EXPECT_EQ(db.SearchAuthor(page.substr(0, 100000)), 1) << db.LastError();
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"whole"}));
  EXPECT_EQ(db.SearchAuthor(shouted.substr(0, 100000)), 1) << "ASCII case is disregarded";
  EXPECT_EQ(db.SearchAuthor(page.substr(0, 70000)), 2);
  EXPECT_EQ(db.SearchAuthor(author + "!"), 0);
}

TEST_F(ImageDatabaseTest, DateSearchCoversWholeDays) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  const char* stamps[] = {"2026-12-06 23:59:59", "2026-12-07 00:00:00", "2026-12-07 12:00:00", "2026-12-07 23:59:59",
                          "2026-12-08 00:00:00"};
  int n = 0;
  for (const char* s : stamps) ASSERT_EQ(Put(db, "d" + std::to_string(++n), s, "d"), Status::kOk) << db.LastError();
  struct Case {
    const char *from, *to;
    long count;
  };
  // The end date counts to its last second: from the 6th to the 7th gives one stamp plus three,
  // which is 4, while midnight of the 8th belongs to the 8th alone. A range whose end lies before
  // its start is an empty result, 0, and not the -1 of an error.
  for (const Case& c :
       {Case{"2026-12-07", "2026-12-07", 3}, Case{"2026-12-06", "2026-12-07", 4}, Case{"2026-12-08", "2026-12-08", 1},
        Case{"2026-12-08", "2026-12-07", 0}, Case{"2026-12-01", "2026-12-05", 0}}) {
    EXPECT_EQ(db.SearchDate(c.from, c.to), c.count) << c.from << " .. " << c.to;
  }
}

TEST_F(ImageDatabaseTest, ACaptionIsReplacedOnlyWhenAskedAndThenWhole) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  ASSERT_EQ(Put(db, "slide", "2026-12-01 08:00:00", "old",
                Results({{1, 1, 3, " ", 0}, {5, 6, 7.5, "um2", 0}, {5, 7, 9.5, "um", 0}})),
            Status::kOk);
  // Without the replace flag a caption that exists is refused. The document on disk must still be
  // the old one afterwards, so the failed store may not have written over it.
  EXPECT_EQ(Put(db, "slide", "2026-12-02 08:00:00", "new", Results({{2, 2, 45, "degree", 0}})), Status::kEngineFailed);
  EXPECT_EQ(ReadAll(images / "slide.df"), "old");
  ASSERT_EQ(Put(db, "slide", "2026-12-02 08:00:00", "new", Results({{2, 2, 45, "degree", 0}}), true), Status::kOk);
  EXPECT_EQ(ReadAll(images / "slide.df"), "new");
  ASSERT_EQ(db.ShowAll(), Status::kOk);
  ASSERT_EQ(db.Rows().size(), 1u);
  EXPECT_EQ(db.Rows()[0].date, "2026-12-02 08:00:00");
  CMeasureRecordList back;
  db.LoadMeasureRecords(back, "slide");
  // The first version had three results. Finding exactly the one new result shows that the old
  // rows were deleted with the old record and not added to.
  EXPECT_EQ(back.Records(), (std::vector<MEASUREITEMINFO>{{2, 2, 45, "degree", 0}}));
  EXPECT_EQ(FilesIn(images), (std::set<std::string>{"slide.df"}));
}

TEST_F(ImageDatabaseTest, CaptionsBecomePlainFileNames) {
  struct Case {
    std::string caption, clean;
  };
  // A caption with a slash, a backslash or a colon is given up whole and becomes one space, while
  // control characters are dropped one by one; what ends up empty becomes a space too. The limit
  // is 200 bytes: after 199 letters the two-byte é would end at 201, so it goes along with the x,
  // while after 198 it ends at 200 and only the x goes.
  const Case cases[] = {
      {"cells", "cells"},
      {"../../etc/passwd", " "},
      {"a/b", " "},
      {"C:\\x", " "},
      {"time 10:30", " "},
      {"", " "},
      {"..", ".."},
      {std::string("nul\0here", 8), "nulhere"},
      {"tab\there\nline\x7f", "tabhereline"},
      {"\x01\x02", " "},
      {std::string(199, 'a') + "\xc3\xa9x", std::string(199, 'a')},  // never cut inside a character
      {std::string(198, 'a') + "\xc3\xa9x", std::string(198, 'a') + "\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanCaption(c.caption), c.clean) << c.caption;

  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  // "../escape" is stored as a single space and ".." as itself, giving the files " .df" and
  // "...df". Both names stay inside the image folder, because the extension turns the two dots
  // into an ordinary name.
  ASSERT_EQ(Put(db, "../escape", "2026-12-01 08:00:00", "x"), Status::kOk);
  ASSERT_EQ(Put(db, "..", "2026-12-01 08:00:00", "y"), Status::kOk);
  EXPECT_EQ(FilesIn(images), (std::set<std::string>{" .df", "...df"}));
  db.Close();  // the engine's log and index files beside the database go with the last connection
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"Kp9.mdb", "Kp9.kpf", "Kp9_Database_Images"}));
}

TEST_F(ImageDatabaseTest, StoredPathsOutsideTheImageFolderAreNeverUsed) {
  const fs::path outside = dir / "precious.df";
  WriteAll(outside, "not ours");
  // The rows are inserted directly because Store makes its own path and could not produce these.
  // The path of 'up' begins with the image folder and then climbs out of it, so comparing the
  // start of the path is not enough; the path of 'abs' lies outside from the start.
  Exec(file, {"INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES ('up', "
              "'2026-12-01 08:00:00', 'a', '', '" +
                  Folder() + "../precious.df'), ('abs', '2026-12-01 08:00:00', 'a', '', '" + outside.string() + "')",
              "INSERT INTO tblParamList (Caption, Command, paramID, Value, Unit) VALUES ('up', 1, 1, 2, ' ')"});
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  WriteAll(document, "temp doc");
  for (const char* caption : {"up", "abs"}) {
    EXPECT_EQ(db.Fetch(caption, document.string()), Status::kOutsideFolder) << caption;
    EXPECT_EQ(ReadAll(document), "temp doc");
    // The status tells that the file was left alone, yet the record itself is removed: both tables
    // are empty at the end of the test. A caller must not read kOutsideFolder from Delete as a
    // sign that the row is still there.
    EXPECT_EQ(db.Delete(caption), Status::kOutsideFolder) << caption;
    EXPECT_EQ(ReadAll(outside), "not ours");
  }
  db.Close();
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblImageList"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblParamList"), (std::vector<std::string>{"0"}));
}

TEST_F(ImageDatabaseTest, FileFailuresLeaveTheRowsAsTheyWere) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  // A document that cannot be copied writes no row.
  EXPECT_EQ(db.Store((dir / "missing.kpf").string(), {"lost", "2026-12-01 08:00:00", "a", "", ""}, {}, false),
            Status::kFileFailed);
  EXPECT_FALSE(db.LastError().empty());
  ASSERT_EQ(db.ShowAll(), Status::kOk);
  EXPECT_TRUE(db.Rows().empty());
  EXPECT_TRUE(FilesIn(images).empty());

  // A stored file that cannot be moved away keeps its row and its results.
  ASSERT_EQ(Put(db, "stuck", "2026-12-01 08:00:00", "s", Results({{1, 1, 4, " ", 0}})), Status::kOk);
  // A delete first moves the document to this name. A folder that is not empty already stands
  // there, so the move fails, and the delete has to stop before it touches the rows.
  fs::create_directories(images / ".deleting.stuck.df.tmp" / "blocker");
  EXPECT_EQ(db.Delete("stuck"), Status::kFileFailed);
  EXPECT_EQ(ReadAll(images / "stuck.df"), "s");
  ASSERT_EQ(db.ShowAll(), Status::kOk);
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"stuck"}));
  CMeasureRecordList back;
  db.LoadMeasureRecords(back, "stuck");
  EXPECT_EQ(back.GetCount(), 1);
}

TEST_F(ImageDatabaseTest, UpgradeAddsUnitsByEachRowsOwnParameter) {
  const fs::path old = dir / "old.mdb";
  // Builds a file of the old layout, whose result table has no Unit column. Command and paramID
  // differ in some rows, such as (5, 6) beside (5, 5), so that the unit can be seen to follow
  // paramID.
  Exec(old, {"CREATE TABLE tblImageList (ID INTEGER PRIMARY KEY, Caption TEXT, Date TEXT, Author TEXT, "
             "Description TEXT, Path TEXT)",
             "CREATE TABLE tblParamList (ID INTEGER PRIMARY KEY, Caption TEXT, Command INTEGER, paramID INTEGER, "
             "Value REAL)",
             "INSERT INTO tblParamList (Caption, Command, paramID, Value) VALUES ('a', 5, 5, 1), ('a', 9, 9, 2), "
             "('a', 2, 2, 3), ('a', 9, 9, 4), ('a', 5, 6, 5), ('a', 1, 1, 6), ('a', 7, 7, 7), ('a', 0, 42, 8), "
             "('a', 3, 3, 9), ('a', 4, 4, 10), ('a', 6, 8, 11)",
             "INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES "
             "('a', '2020-01-01 00:00:00', 'x', 'an old slide', '')"});
  EXPECT_EQ(UpgradeParamTable(old.string()), kUpgradeDone);
  // Traced by ID: the third row has paramID 2 and gets "degree", the fifth has 6 and gets "um2",
  // the sixth has 1 and gets a space. paramID 42 has no known unit and gets an empty text, not a
  // guess from its neighbours.
  EXPECT_EQ(Column(old, "SELECT Unit FROM tblParamList ORDER BY ID"),
            (std::vector<std::string>{"um", "um", "degree", "um", "um2", " ", "um", "", "um", "um", "um"}));
  // A second run finds the column and changes nothing, so the upgrade may be called on any
  // existing file without asking first. A file that is missing gives a failure and not "not
  // needed".
  EXPECT_EQ(UpgradeParamTable(old.string()), kUpgradeNotNeeded);
  EXPECT_EQ(UpgradeParamTable(file.string()), kUpgradeNotNeeded) << "a new file has the column";
  EXPECT_EQ(UpgradeParamTable((dir / "none.mdb").string()), kUpgradeFailed);

  CImageDatabase db;
  ASSERT_TRUE(db.Open(old.string(), Folder())) << db.LastError();
  CMeasureRecordList back;
  db.LoadMeasureRecords(back, "a");
  ASSERT_EQ(back.GetCount(), 11);
  EXPECT_EQ(back.Records()[2], (MEASUREITEMINFO{2, 2, 3.0, "degree", 0}));
  EXPECT_EQ(db.SearchDescription("OLD SLI"), 1) << "an older file gets the description index on open";
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"a"}));
}

TEST_F(ImageDatabaseTest, CompactionKeepsTheRecordsAndAFailedReopenLeavesItClosed) {
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  // Twenty descriptions of 200,000 bytes make about 4 MB of text. With 19 of the records deleted,
  // the compacted file has to be under a quarter of its former size, which it can only reach by
  // giving back the freed pages.
  const std::string big(200000, 'x');
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Put(db, "r" + std::to_string(i), "2026-12-01 08:00:00", "d", {}, false, "a", big), Status::kOk);
  }
  for (int i = 0; i < 19; ++i) ASSERT_EQ(db.Delete("r" + std::to_string(i)), Status::kOk);
  const auto before = fs::file_size(file);
  const fs::path compact = dir / "Kp9Compact.mdb";
  // The scratch name is already taken, so Compact has to replace what it finds there instead of
  // failing on it or mixing the old bytes into the database.
  WriteAll(compact, "stale scratch file from an earlier run");
  ASSERT_EQ(db.Compact(compact.string()), Status::kOk) << db.LastError();
  EXPECT_LT(fs::file_size(file), before / 4);
  EXPECT_FALSE(fs::exists(compact));
  ASSERT_TRUE(db.IsOpen());
  // Compact closes and reopens the file, so the rows shown must have been read again from the
  // compacted one.
  EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"r19"}));

  fs::remove(file);  // the reopen after this compaction cannot succeed
  EXPECT_EQ(db.Compact(compact.string()), Status::kClosed);
  EXPECT_FALSE(db.IsOpen());
  // From here on the object is closed. Operations that return a status must say kClosed, a search
  // must give -1, and none may open the file again by itself or show the rows from before.
  EXPECT_EQ(Put(db, "late", "2026-12-01 08:00:00", "d"), Status::kClosed);
  EXPECT_NE(db.LastError().find("closed"), std::string::npos) << db.LastError();
  EXPECT_EQ(db.SearchCaption("r"), -1);
  EXPECT_EQ(db.Delete("r19"), Status::kClosed);
  EXPECT_EQ(db.Fetch("r19", document.string()), Status::kClosed);
  EXPECT_EQ(db.ShowAll(), Status::kClosed);
  EXPECT_TRUE(db.Rows().empty());
}

TEST_F(ImageDatabaseTest, OpenPutsBackFilesOfADeleteThatNeverCommitted) {
  {
    // The inner block closes the database before the fork further down. An open SQLite connection
    // must not be carried into a child process.
    CImageDatabase db;
    ASSERT_TRUE(db.Open(file.string(), Folder()));
    ASSERT_EQ(Put(db, "kept", "2026-12-01 08:00:00", "kept document"), Status::kOk);
  }
  // A name ending in .tmp is not enough to make a file one of the database's own, so this one has
  // to survive each open below.
  WriteAll(images / "notes.tmp", "a file of the user's");
  {
    // A clean close leaves nothing to look for.
    CImageDatabase db;
    ASSERT_TRUE(db.Open(file.string(), Folder()));
  }
  EXPECT_EQ(FilesIn(images), (std::set<std::string>{"kept.df", "notes.tmp"}));
  // What a process leaves when it dies inside a delete (file moved aside, rows rolled back) and
  // inside a store (its copy written, nothing committed).
  const pid_t child = fork();
  // The child reports by exit status, because a failed gtest assertion there would not reach the
  // parent. It leaves through _exit, which runs no destructors: the database is never closed in
  // order, and the child does not go on into the rest of the test.
  ASSERT_GE(child, 0);
  if (child == 0) {
    CImageDatabase dying;
    if (!dying.Open(file.string(), Folder())) _exit(3);
    fs::rename(images / "kept.df", images / ".deleting.kept.df.tmp");
    WriteAll(images / ".storing.4242.7.tmp", "half a store");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  // The open has to move the document back under its own name, since the row still refers to it,
  // and remove the half-written store copy, which no row refers to.
  EXPECT_EQ(ReadAll(images / "kept.df"), "kept document");
  EXPECT_EQ(FilesIn(images), (std::set<std::string>{"kept.df", "notes.tmp"}));
  ASSERT_EQ(db.Fetch("kept", document.string()), Status::kOk);
  EXPECT_EQ(ReadAll(document), "kept document");
}

// Nine records put straight into the file (rowids 1 to 9), with equal dates, an empty date and
// none, read whole and a window at a time. The expected orders follow from the search's rule
// (newest first; equal keys by rowid, highest first when descending; records without a value last
// when descending, first when ascending), written out by hand.
TEST_F(ImageDatabaseTest, AnyWindowReadsTheSameRecordsInTheSameOrder) {
  Exec(file, {"INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES "
              "('a', '2026-12-01 10:00:00', 'Ann', 'red cell', 'pa'), "
              "('b', '2026-12-03 10:00:00', 'bob', 'blue cell', 'pb'), "
              "('c', '2026-12-02 10:00:00', NULL, 'red nucleus', 'pc'), "
              "('d', NULL, 'Ann', 'red cell', 'pd'), "
              "('e', '2026-12-03 10:00:00', 'Anna', NULL, 'pe'), "
              "('f', '2026-12-02 10:00:00', 'ann', 'green cell', 'pf'), "
              "('g', NULL, 'Bob', 'red cell', 'pg'), "
              "('h', '', 'Ann', 'red', 'ph'), "
              "('i', '2026-12-03 10:00:00', 'Ann', 'Red Cell', 'pi')",
              "INSERT INTO tblParamList (Caption, Command, paramID, Value) VALUES ('b', 1, 2, 5.0), ('h', 1, 2, 6.0), "
              "('e', 1, 2, 5.5), ('a', 1, 2, 9.0)"});
  struct Case {
    const char* name;
    std::function<long(CImageDatabase&)> search;
    int column;  // -1: the search's own order; else SortView by that column
    bool descending;
    std::string expected;
  };
  // "all" traced: the 3rd of December has rowids 9, 5 and 2, giving i, e, b; the 2nd gives f, c;
  // the 1st gives a; then the empty date h, and last the undated g, d. "author up" starts with c,
  // which has no author, and goes on in byte order, so Bob (g) comes before ann (f). Column 0
  // sorts by position in the search's order: ascending repeats it, descending reverses it. ShowAll
  // is mapped to 1 or -1 so that all searches report failure alike.
  const Case cases[] = {
      {"all", [](CImageDatabase& db) { return db.ShowAll() == Status::kOk ? 1L : -1L; }, -1, false, "iebfcahgd"},
      {"author", [](CImageDatabase& db) { return db.SearchAuthor("ann"); }, -1, false, "iefahd"},
      {"description", [](CImageDatabase& db) { return db.SearchDescription("red c"); }, -1, false, "iagd"},
      {"short description", [](CImageDatabase& db) { return db.SearchDescription("ll"); }, -1, false, "ibfagd"},
      {"dates", [](CImageDatabase& db) { return db.SearchDate("2026-12-02", "2026-12-03"); }, -1, false, "iebfc"},
      {"parameter", [](CImageDatabase& db) { return db.SearchParameterRange(2, 5.0, 6.0); }, -1, false, "ebh"},
      {"caption up", [](CImageDatabase& db) { return db.SearchCaption(""); }, 1, false, "abcdefghi"},
      {"caption down", [](CImageDatabase& db) { return db.SearchCaption(""); }, 1, true, "ihgfedcba"},
      {"author up", [](CImageDatabase& db) { return db.ShowAll() == Status::kOk ? 1L : -1L; }, 3, false, "cadhiegfb"},
      {"author down", [](CImageDatabase& db) { return db.ShowAll() == Status::kOk ? 1L : -1L; }, 3, true, "bfgeihdac"},
      {"number down", [](CImageDatabase& db) { return db.ShowAll() == Status::kOk ? 1L : -1L; }, 0, true, "dghacfbei"},
      {"number up", [](CImageDatabase& db) { return db.SearchAuthor("ann"); }, 0, false, "iefahd"},
  };
  CImageDatabase db;
  for (const size_t window : {size_t{0}, size_t{1}, size_t{2}, size_t{4}, size_t{256}}) {
    // The window is set before Open because opening already reads the first one. Window 0 means no
    // limit, so all nine records arrive at once.
    db.SetWindow(window);
    ASSERT_TRUE(db.Open(file.string(), Folder())) << db.LastError();
    const size_t first = window == 0 ? 9 : std::min<size_t>(window, 9);
    EXPECT_EQ(db.Rows().size(), first) << "window " << window << ": opening reads one window";
    for (const Case& c : cases) {
      ASSERT_GE(c.search(db), 0) << c.name << ": " << db.LastError();
      // TakeView hands the rows over together with what is needed to read on, and leaves the
      // database's own list empty. Further rows are then added to the view, not to db.Rows().
      ImageView view = db.TakeView();
      EXPECT_TRUE(db.Rows().empty());
      if (c.column >= 0) ASSERT_GE(db.SortView(view, c.column, c.descending), 0) << c.name;
      const size_t expectedFirst = window == 0 ? c.expected.size() : std::min(window, c.expected.size());
      EXPECT_EQ(view.Rows().size(), expectedFirst) << c.name << ", window " << window;
      // The bound of 20 stops a view that never completes. Nine records at window 1 need eight
      // reads after the search, and perhaps one more that finds the end.
      for (int reads = 0; !view.Complete() && reads < 20; ++reads) ASSERT_GE(db.FetchMore(view), 0) << c.name;
      std::string order;
      for (const ImageRecord& r : view.Rows()) order += r.caption;
      EXPECT_EQ(order, c.expected) << c.name << ", window " << window;
      EXPECT_TRUE(view.Complete()) << c.name;
      EXPECT_EQ(db.FetchMore(view), 0) << c.name << ": a complete view reads nothing more";
    }
    db.Close();
  }
}

// Many records with many equal dates, read in windows of every size that splits them unevenly:
// the same rows in the same order as the search read whole, and as the search's own statement
// (Date descending) run on the file by itself finds them. One author is on a third of the
// records, another on one in 97 (a window is then mostly read through the author's index).
TEST_F(ImageDatabaseTest, WindowsOverManyEqualKeysNeitherSkipNorRepeatARecord) {
  std::string values;
  std::mt19937 random(49);
  for (int i = 0; i < 700; ++i) {
    // Day 0 stands for no date, so 700 records share four dates and the missing one, about 140 to
    // each. Every window size used below has to break off inside such a run of equal keys, and the
    // next read must go on by rowid.
    const int day = static_cast<int>(random() % 5);
    // i % 97 == 5 holds for 5, 102 and so on up to 684, eight records in all. The others spread
    // over A0, A1 and A2.
    const std::string author = i % 97 == 5 ? "Zoe" : "A" + std::to_string(random() % 3);
    values += std::string(i ? ", " : "") + "('r" + std::to_string(i) + "', " +
              (day == 0 ? std::string("NULL") : "'2026-12-0" + std::to_string(day) + "'") + ", '" + author +
              "', 'text " + std::to_string(i % 7) + "', '')";
  }
  Exec(file, {"INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES " + values});
  for (const char* author : {"a1", "zo"}) {
    SCOPED_TRACE(author);
    // Only the dates are compared with this statement, because it leaves the order within one date
    // open. The full order, ties included, is taken from the unwindowed search below and then
    // required of each window size.
    const auto reference = Column(file, std::string("SELECT Date FROM tblImageList WHERE Author LIKE '") + author +
                                            "%' ORDER BY Date DESC");
    CImageDatabase whole;
    ASSERT_TRUE(whole.Open(file.string(), Folder()));
    ASSERT_EQ(whole.SearchAuthor(author), static_cast<long>(reference.size()));
    const std::vector<ImageRecord> all = whole.Rows();
    std::vector<std::string> dates;
    for (const ImageRecord& r : all) dates.push_back(r.date);
    EXPECT_EQ(dates, reference) << "the statement's order of dates";
    for (const size_t window : {size_t{1}, size_t{3}, size_t{7}, size_t{64}, size_t{100}}) {
      CImageDatabase db;
      db.SetWindow(window);
      ASSERT_TRUE(db.Open(file.string(), Folder()));
      // A windowed search returns the number of rows it read, not the number that match: for "zo"
      // with its eight records, window 3 gives 3 and window 64 gives 8.
      ASSERT_EQ(db.SearchAuthor(author), static_cast<long>(std::min(window, all.size())));
      ImageView view = db.TakeView();
      // A window that repeats records would never end: no more reads than the records need.
      for (size_t reads = 0; !view.Complete() && reads <= all.size(); ++reads) {
        const long added = db.FetchMore(view);
        ASSERT_GE(added, 0);
        // A read may add nothing only when it also marks the view complete. Otherwise a caller
        // that loops until the end would never stop.
        ASSERT_TRUE(added > 0 || view.Complete()) << "a read that adds nothing ends the view";
      }
      EXPECT_TRUE(view.Complete()) << "window " << window;
      EXPECT_TRUE(view.Rows() == all) << "window " << window;
    }
  }
}

// 1,200 records put straight into the file, 30 or so to a date, some without one, read a window
// at a time while the windows are looked for by walking the order field's index: searches that
// one record in 3, 15 or 60 passes, one whose records all lie among the oldest, one whose index
// hands over records that the text test drops, in the search's order, reversed, and sorted by
// other columns. Each is checked against the search's statement run on the file by itself, with
// the order fields' indexes, with no record undated, and, as a file made before the indexes,
// without them.
TEST_F(ImageDatabaseTest, WalkedWindowsReadWhatTheSearchsOwnStatementFinds) {
  std::string images, params;
  std::mt19937 random(77);
  for (int i = 0; i < 1200; ++i) {
    // Days 0 to 3 give no date and day 4 an empty one. The rest run from 2026-11-15 to 2026-11-53;
    // the dates serve as text to sort by and need not exist in a calendar.
    const int day = static_cast<int>(random() % 44);
    const std::string date = day < 4 ? "NULL" : day == 4 ? "''" : "'2026-11-" + std::to_string(10 + day) + "'";
    std::string author = "A" + std::to_string(random() % 9);
    // The order of the branches settles the shares. i % 3 == 0 takes 400 records for Ann and i %
    // 15 == 1 takes 80 for Bea. i % 40 == 2 holds for 30 numbers, but ten of them, such as 42,
    // already went to Ann, which leaves 20 for Cid, one in 60.
    if (i % 3 == 0) {
      author = "Ann";
    } else if (i % 15 == 1) {
      author = "Bea";
    } else if (i % 40 == 2) {
      author = "Cid";
    } else if (day >= 5 && day < 8) {
      author = "Dot";  // only among the oldest dated records
    }
    // "red d c" contains every trigram of the search text "red c", namely "red", "ed " and "d c",
    // but not the text itself. The index offers these records, and the comparison with the whole
    // text must drop them.
    const std::string description = i % 10 == 0   ? "Red Cell " + std::to_string(i)
                                    : i % 10 == 5 ? "red d c " + std::to_string(i)
                                                  : "text";
    // 7919 has no factor in common with 1200, so the products run through all remainders and no
    // caption occurs twice: i = 1 gives k1719. Adding 1000 keeps the number at four digits, so
    // text order equals number order, and it is unrelated to the rowid order.
    const std::string caption = "k" + std::to_string((i * 7919) % 1200 + 1000);
    images +=
        std::string(i ? ", " : "") + "('" + caption + "', " + date + ", '" + author + "', '" + description + "', '')";
    if (i % 4 == 0)
      params += std::string(params.empty() ? "" : ", ") + "('" + caption + "', 1, 2, " + std::to_string(i % 7) + ")";
  }
  Exec(file, {"INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES " + images,
              "INSERT INTO tblParamList (Caption, Command, paramID, Value) VALUES " + params});
  struct Case {
    const char* name;
    std::function<long(CImageDatabase&)> search;
    int column;  // -1: the search's own order; else SortView by that column
    bool descending;
    std::string reference;  // the search's statement
  };
  // The statements compare the author with = where the search matches a prefix. That gives the
  // same records, as no other author here starts with the names searched. Each ORDER BY ends with
  // rowid, without which equal keys would leave the expected order open.
  const std::string captions = "SELECT Caption FROM tblImageList WHERE ";
  const std::string newest = " ORDER BY Date DESC, rowid DESC";
  const Case cases[] = {
      {"one in 3", [](CImageDatabase& db) { return db.SearchAuthor("ann"); }, -1, false,
       captions + "Author = 'Ann'" + newest},
      {"one in 15", [](CImageDatabase& db) { return db.SearchAuthor("Bea"); }, -1, false,
       captions + "Author = 'Bea'" + newest},
      {"one in 60", [](CImageDatabase& db) { return db.SearchAuthor("cid"); }, -1, false,
       captions + "Author = 'Cid'" + newest},
      {"oldest only", [](CImageDatabase& db) { return db.SearchAuthor("Dot"); }, -1, false,
       captions + "Author = 'Dot'" + newest},
      {"oldest first", [](CImageDatabase& db) { return db.SearchAuthor("Bea"); }, 0, true,
       captions + "Author = 'Bea' ORDER BY Date ASC, rowid ASC"},
      {"caption up", [](CImageDatabase& db) { return db.SearchAuthor("Bea"); }, 1, false,
       captions + "Author = 'Bea' ORDER BY Caption ASC, rowid ASC"},
      {"caption down", [](CImageDatabase& db) { return db.SearchAuthor("ann"); }, 1, true,
       captions + "Author = 'Ann' ORDER BY Caption DESC, rowid DESC"},
      {"author up", [](CImageDatabase& db) { return db.SearchDescription("red c"); }, 3, false,
       captions + "Description LIKE '%red c%' ORDER BY Author ASC, rowid ASC"},
      {"text dropped", [](CImageDatabase& db) { return db.SearchDescription("red c"); }, -1, false,
       captions + "Description LIKE '%red c%'" + newest},
      {"days", [](CImageDatabase& db) { return db.SearchDate("2026-11-20", "2026-11-29"); }, -1, false,
       captions + "Date >= '2026-11-20' AND Date <= '2026-11-29 23:59:59'" + newest},
      {"days by caption", [](CImageDatabase& db) { return db.SearchDate("2026-11-20", "2026-11-29"); }, 1, true,
       captions + "Date >= '2026-11-20' AND Date <= '2026-11-29 23:59:59' ORDER BY Caption DESC, rowid DESC"},
      {"results", [](CImageDatabase& db) { return db.SearchParameterRange(2, 1.0, 2.0); }, -1, false,
       captions + "Caption IN (SELECT Caption FROM tblParamList WHERE paramID = 2 AND Value BETWEEN 1 AND 2)" + newest},
  };
  // The file as made, then with every record dated (none is read without a value), then without
  // the indexes.
  for (const std::string state : {"as made", "every record dated", "without the order indexes"}) {
    // The states build on one another: the file is changed in place, so the one without indexes
    // also has every record dated. The fill-in date lies before the earliest generated one, the
    // 15th.
    if (state == "every record dated") Exec(file, {"UPDATE tblImageList SET Date = '2026-11-12' WHERE Date IS NULL"});
    if (state == "without the order indexes") Exec(file, {"DROP INDEX ixImageDate", "DROP INDEX ixImageCaption"});
    std::vector<std::vector<std::string>> expected;
    // The expected captions are read anew for each state, because dating the undated records
    // changes the order.
    for (const Case& c : cases) {
      expected.push_back(Column(file, c.reference));
      // A case with few or no records would pass without testing much. At least ten make sure that
      // the small windows really need further reads.
      ASSERT_GE(expected.back().size(), 10u) << c.name;
    }
    for (const size_t window : {size_t{1}, size_t{3}, size_t{7}, size_t{16}, size_t{50}, size_t{256}}) {
      CImageDatabase db;
      db.SetWindow(window);
      ASSERT_TRUE(db.Open(file.string(), Folder())) << db.LastError();
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window) + ", " + state);
        ASSERT_GE(c.search(db), 0) << db.LastError();
        ImageView view = db.TakeView();
        if (c.column >= 0) {
          ASSERT_GE(db.SortView(view, c.column, c.descending), 0) << db.LastError();
        }
        EXPECT_EQ(view.Rows().size(), std::min(window, expected[i].size()));
        // A read that repeats records would never end: no more reads than the records need.
        for (size_t reads = 0; !view.Complete() && reads <= expected[i].size(); ++reads) {
          const long added = db.FetchMore(view);
          ASSERT_GE(added, 0) << db.LastError();
          ASSERT_TRUE(added > 0 || view.Complete()) << "a read that adds nothing ends the view";
        }
        EXPECT_TRUE(view.Complete());
        EXPECT_EQ(Captions(view.Rows()), expected[i]);
      }
    }
  }
}

// Storage that refuses writes, made for real (see support/storage.h): an intact database on it
// opens read-only with its rows, says why storing and deleting are refused, and leaves the
// storage exactly as it was.
struct RefusingStorage {
  // The name becomes part of the test's name, and so of the folder that the fixture creates.
  const char* name;
  bool full;  // else read-only
};

class RefusingStorageTest : public ImageDatabaseTest, public ::testing::WithParamInterface<RefusingStorage> {};

TEST_P(RefusingStorageTest, AnIntactDatabaseOpensReadOnlyWithItsRowsAndLeavesTheStorageAsItWas) {
  const RefusingStorage storage = GetParam();
  const fs::path place = dir / "disk";
  test::SmallDisk disk(place, 1 << 20);
  // Without a mounted disk, file permissions can imitate a read-only one, but only for a user
  // other than root, whom permission bits do not stop. A full disk cannot be imitated that way, so
  // that case is skipped.
  const bool standIn = !disk.Mounted() && ::geteuid() != 0 && !storage.full;
  if (!disk.Mounted() && !standIn) GTEST_SKIP() << "mounting a small disk needs root";
  const fs::path db_file = place / "Kp9.mdb", db_images = place / "images";
  const std::string folder = db_images.string() + "/";
  ASSERT_TRUE(CreateImageDatabase(db_file.string()));
  {
    // The records are stored while the disk still takes writes, and the block closes the database
    // before that changes. The file must be complete by itself, since later no log could be
    // written back into it.
    CImageDatabase db;
    ASSERT_TRUE(db.Open(db_file.string(), folder)) << db.LastError();
    ASSERT_EQ(Put(db, "HeLa-1", "2026-12-07 09:15:00", "doc one",
                  Results({{kCommandCircle, kParameterRadius, 12.5, "um", 0}})),
              Status::kOk);
    ASSERT_EQ(Put(db, "HeLa-2", "2026-12-08 10:00:00", "doc two", {}, false, "Bob"), Status::kOk);
  }
  const std::set<std::string> files = FilesIn(place);
  ASSERT_EQ(files, (std::set<std::string>{"Kp9.mdb", "images"})) << "a closed database leaves no log behind";
  if (storage.full) {
    ASSERT_TRUE(disk.Fill());
  } else if (standIn) {
    // Taking the write permission from the file alone would still let the engine create its log
    // files next to it. The folder loses it too, and keeps read and execute so that its files can
    // be listed and opened.
    fs::permissions(db_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(place, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    ASSERT_TRUE(disk.RemountReadOnly());
  }
  const std::string bytes = ReadAll(db_file);
  // The reason shown to the user has to contain the system's own text for the error, which depends
  // on how the refusal was brought about: no space left, permission denied or read-only file
  // system.
  const std::string cause = std::strerror(storage.full ? ENOSPC : standIn ? EACCES : EROFS);

  {
    CImageDatabase db;
    ASSERT_TRUE(db.Open(db_file.string(), folder)) << db.LastError();
    EXPECT_TRUE(db.IsReadOnly());
    EXPECT_NE(db.ReadOnlyReason().find(db_file.string()), std::string::npos) << db.ReadOnlyReason();
    EXPECT_NE(db.ReadOnlyReason().find(cause), std::string::npos) << db.ReadOnlyReason();
    EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"HeLa-2", "HeLa-1"}));
    EXPECT_EQ(db.SearchAuthor("bo"), 1);
    EXPECT_EQ(db.SearchDescription("nothing here"), 0);
    // Fetch still works because the document goes to the test's own folder, which is not on the
    // refusing disk.
    ASSERT_EQ(db.Fetch("HeLa-1", document.string()), Status::kOk) << db.LastError();
    EXPECT_EQ(ReadAll(document), "doc one");
    CMeasureRecordList back;
    ASSERT_EQ(db.LoadMeasureRecords(back, "HeLa-1"), Status::kOk);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.Records()[0].value, 12.5);

    EXPECT_EQ(Put(db, "new", "2026-12-09 10:00:00", "doc three"), Status::kReadOnly);
    EXPECT_NE(db.LastError().find("cannot be stored"), std::string::npos) << db.LastError();
    EXPECT_NE(db.LastError().find(cause), std::string::npos) << db.LastError();
    EXPECT_EQ(db.Delete("HeLa-1"), Status::kReadOnly);
    EXPECT_NE(db.LastError().find("cannot be deleted"), std::string::npos) << db.LastError();
    // The scratch file would lie on writable storage, yet compaction must be refused all the same:
    // its result has to replace a file that cannot be written.
    EXPECT_EQ(db.Compact((dir / "compact.mdb").string()), Status::kReadOnly);
    EXPECT_TRUE(db.IsOpen());
    ASSERT_EQ(db.ShowAll(), Status::kOk);
    EXPECT_EQ(Captions(db.Rows()), (std::vector<std::string>{"HeLa-2", "HeLa-1"}));
  }
  std::set<std::string> after = FilesIn(place);
  // The file that uses up the space in the full case is no concern of the database. Erasing a name
  // that is not in the set does nothing, so the line fits the read-only case as well.
  after.erase("filler");
  EXPECT_EQ(after, files) << "no -wal or -shm left";
  EXPECT_EQ(FilesIn(db_images), (std::set<std::string>{"HeLa-1.df", "HeLa-2.df"}));
  EXPECT_TRUE(ReadAll(db_file) == bytes) << "the file is unchanged";
  // Gives the folder its write permission back; otherwise remove_all in the next run's SetUp could
  // not delete what is in it.
  if (standIn) fs::permissions(place, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Storage, RefusingStorageTest,
                         ::testing::Values(RefusingStorage{"ReadOnly", false}, RefusingStorage{"Full", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that does not open as an image database is left as it was: an empty file stays empty,
// and no -wal or -shm is made, on a full disk too; the message says what is wrong with it.
TEST_F(ImageDatabaseTest, AFailedOpenWritesNothingAndSaysWhy) {
  const fs::path place = dir / "disk";
  test::SmallDisk disk(place, 256 << 10);
  struct Case {
    const char* name;
    std::string bytes;
    bool full;
    const char* message;
  };
  // A database in the engine's log mode that is no image database.
  const fs::path other = dir / "other.db";
  Exec(other, {"PRAGMA journal_mode = WAL", "CREATE TABLE other (x)"});
  const std::string logMode = ReadAll(other);
  // Makes sure the fixture is what the case needs. If the file were not in log mode, the last case
  // would pass without ever tempting the engine to create -wal and -shm files.
  ASSERT_EQ(logMode.substr(18, 2), std::string("\x02\x02")) << "the file says it is in log mode";
  const Case cases[] = {
      {"empty.mdb", "", false, "tblImageList"},
      {"empty-full.mdb", "", true, "tblImageList"},
      {"text-full.mdb", std::string(5000, 'x'), true, "Unrecognized database format"},
      {"log-full.mdb", logMode, true, "tblImageList"},
  };
  // The files are written before the disk is filled, as there would be no room for them
  // afterwards. The cases that need a full disk go on the small one, the other into the plain test
  // folder.
  for (const Case& c : cases) {
    if (c.full && !disk.Mounted()) continue;  // needs root; the plain case still runs
    const fs::path where = (c.full ? place : dir) / c.name;
    WriteAll(where, c.bytes);
  }
  if (disk.Mounted()) ASSERT_TRUE(disk.Fill());
  for (const Case& c : cases) {
    if (c.full && !disk.Mounted()) continue;
    const fs::path where = (c.full ? place : dir) / c.name;
    CImageDatabase db;
    EXPECT_FALSE(db.Open(where.string(), Folder())) << c.name;
    EXPECT_NE(db.LastError().find(c.message), std::string::npos) << c.name << ": " << db.LastError();
    // The size is checked next to the content because ReadAll gives an empty string for a missing
    // file too; for empty.mdb the content alone would not show that the file is still there.
    EXPECT_EQ(fs::file_size(where), c.bytes.size()) << c.name;
    EXPECT_TRUE(ReadAll(where) == c.bytes) << c.name;
    EXPECT_FALSE(fs::exists(where.string() + "-wal")) << c.name;
    EXPECT_FALSE(fs::exists(where.string() + "-shm")) << c.name;
  }
}

// A child process stores a record and is killed at one step of the store. The database it leaves
// must pass SQLite's own check and, once opened, hold the old record or the new one, whole, with
// the matching document file and no scratch file.
class StoreCrashTest : public ImageDatabaseTest,
                       public ::testing::WithParamInterface<std::pair<CImageDatabase::StoreStep, bool>> {};

TEST_P(StoreCrashTest, AKilledStoreLeavesTheWholeRecordOrNone) {
  // The parameter pairs the step at which the child dies with whether the new record must be the
  // one found afterwards.
  const auto [step, newExpected] = GetParam();
  const CMeasureRecordList oldResults = Results({{1, 1, 10, " ", 0}, {5, 6, 20, "um2", 0}});
  const CMeasureRecordList newResults = Results({{2, 2, 30, "degree", 0}, {3, 3, 40, "um", 0}, {3, 4, 50, "um", 0}});
  {
    // The block ends the parent's connection before the fork, so that the child opens its own and
    // shares no SQLite state with the parent.
    CImageDatabase db;
    ASSERT_TRUE(db.Open(file.string(), Folder()));
    ASSERT_EQ(Put(db, "keep", "2026-12-01 08:00:00", "other", Results({{1, 1, 1, " ", 0}})), Status::kOk);
    ASSERT_EQ(Put(db, "slide", "2026-12-01 08:00:00", "old document", oldResults), Status::kOk);
  }
  WriteAll(document, "new document");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CImageDatabase db;
    if (!db.Open(file.string(), Folder())) _exit(3);
    // step is copied into the capture by name because a structured binding cannot be captured
    // directly before C++20. SIGKILL cannot be handled, so no destructor runs and SQLite gets no
    // chance to roll back: the files stay as they were at that step.
    db.SetStoreObserver([step = step](CImageDatabase::StoreStep s) {
      if (s == step) raise(SIGKILL);
    });
    db.Store(document.string(), {"slide", "2026-12-09 17:00:00", "Bob", "new", ""}, newResults, true);
    _exit(4);  // the step never came
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have died by the signal. An exit with 3 means that it could not open the
  // database, one with 4 that the store finished without reaching the step; either would make the
  // checks below meaningless.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  // Asked through the helper before CImageDatabase opens the file, so the answer does not depend
  // on the tidying that Open does.
  EXPECT_EQ(Column(file, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder())) << db.LastError();
  ImageRecord record;
  ASSERT_EQ(db.Find("slide", &record), Status::kOk);
  CMeasureRecordList back;
  ASSERT_EQ(db.LoadMeasureRecords(back, "slide"), Status::kOk);
  // Row, results and document are checked together against one version, since a mixture, such as
  // the new date with the old document, is what a badly ordered store would leave.
  if (newExpected) {
    EXPECT_EQ(record.date, "2026-12-09 17:00:00");
    EXPECT_EQ(back.Records(), newResults.Records());
    EXPECT_EQ(ReadAll(images / "slide.df"), "new document");
  } else {
    EXPECT_EQ(record.date, "2026-12-01 08:00:00");
    EXPECT_EQ(back.Records(), oldResults.Records());
    EXPECT_EQ(ReadAll(images / "slide.df"), "old document");
  }
  EXPECT_EQ(db.ShowAll(), Status::kOk);
  EXPECT_EQ(db.Rows().size(), 2u);
  EXPECT_EQ(FilesIn(images), (std::set<std::string>{"keep.df", "slide.df"}));
  db.Close();
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblParamList WHERE Caption = 'keep'"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblPendingFile"), (std::vector<std::string>{"0"}));
}

using Step = CImageDatabase::StoreStep;
// The commit divides the steps: a store killed before it must leave the old record, one killed
// from there on the new. At kCommitted the new rows count but the document does not yet have its
// final name, so the next Open has to finish the renaming.
INSTANTIATE_TEST_SUITE_P(Steps, StoreCrashTest,
                         ::testing::Values(std::pair{Step::kFileCopied, false}, std::pair{Step::kOldRowsDeleted, false},
                                           std::pair{Step::kImageRowWritten, false},
                                           std::pair{Step::kParamRowWritten, false}, std::pair{Step::kCommitted, true},
                                           std::pair{Step::kFileRenamed, true}));

// A store or delete of a sequence that children replay from any point: operation n works on one
// of five captions, stores version n (its description, document and results all say n) or, every
// seventh time, deletes the caption.
struct Operation {
  std::string caption;
  std::optional<int> version;  // empty: a delete
};

// The operation depends on n alone, so parent and children agree on it without exchanging more
// than the number. Operation 6 deletes c1, which operation 1 had stored. As 5 and 7 share no
// factor, each caption is deleted once in 35 operations: c1 at 6, c3 at 13, c0 at 20, c2 at 27 and
// c4 at 34.
Operation NthOperation(int n) {
  return {"c" + std::to_string(n % 5), n % 7 == 6 ? std::nullopt : std::optional<int>(n)};
}

// The length changes with the version, from no padding to 4,000 bytes: version 7 gets 2,000. A
// document that was cut short or belongs to another version then differs in length as well as in
// its text.
std::string DocumentOf(const std::string& caption, int version) {
  return caption + " version " + std::to_string(version) + std::string(static_cast<size_t>(version % 5) * 1000, 'x');
}

// A version has one to three results: version 5 has 5 % 3 + 1 = 3, with the values 5, 5.125 and
// 5.25. Eighths are exact in binary, so the values can be compared for equality after being
// stored.
CMeasureRecordList ResultsOf(int version) {
  CMeasureRecordList list;
  for (int i = 0; i <= version % 3; ++i) list.Append({kCommandCircle, kParameterRadius, version + i / 8.0, "um", 0});
  return list;
}

Status Apply(CImageDatabase& db, const fs::path& document, const Operation& op) {
  if (!op.version) {
    // A delete that finds nothing counts as done, because the caption is already absent as the
    // operation wants it.
    const Status status = db.Delete(op.caption);
    return status == Status::kNotFound ? Status::kOk : status;
  }
  WriteAll(document, DocumentOf(op.caption, *op.version));
  // Replacing is always allowed here, as the captions come round again every five operations.
  return db.Store(document.string(), {op.caption, "2026-12-17 10:00:00", "Kim", std::to_string(*op.version), ""},
                  ResultsOf(*op.version), true);
}

// The captions and versions after the first `count` operations.
std::map<std::string, int> StateAfter(int count) {
  // count is a number of operations, not the last one's index. StateAfter(7) runs operations 0 to
  // 6 and gives c0 at 5, c2 at 2, c3 at 3 and c4 at 4; c1 was deleted by operation 6.
  std::map<std::string, int> state;
  for (int n = 0; n < count; ++n) {
    const Operation op = NthOperation(n);
    if (op.version) {
      state[op.caption] = *op.version;
    } else {
      state.erase(op.caption);
    }
  }
  return state;
}

// What the database holds, each record checked whole: its document, its results and its row tell
// the same version, and the image folder holds exactly the records' files.
std::map<std::string, int> WholeRecords(CImageDatabase& db, const fs::path& images) {
  std::map<std::string, int> state;
  EXPECT_EQ(db.ShowAll(), Status::kOk);
  std::set<std::string> files;
  for (const ImageRecord& r : db.Rows()) {
    // The description holds the version as digits, so this works only on databases filled by the
    // tests that store it that way; on other text std::stoi throws.
    const int version = std::stoi(r.description);
    EXPECT_TRUE(state.emplace(r.caption, version).second) << "two rows of " << r.caption;
    EXPECT_EQ(r.path, (images / (r.caption + ".df")).string());
    EXPECT_EQ(ReadAll(r.path), DocumentOf(r.caption, version)) << r.caption;
    CMeasureRecordList back;
    EXPECT_EQ(db.LoadMeasureRecords(back, r.caption), Status::kOk);
    EXPECT_EQ(back.Records(), ResultsOf(version).Records()) << r.caption;
    files.insert(r.caption + ".df");
  }
  // Comparing whole sets finds both a record without its file and a file without a record, such as
  // a scratch copy left by a killed store.
  EXPECT_EQ(FilesIn(images), files);
  return state;
}

// Reads one operation number a child reports; nullopt at its end. 60 s: only a hang waits that long.
std::optional<int> ReadReport(int fd) {
  pollfd p{fd, POLLIN, 0};
  // poll gives 0 when the time runs out and -1 on an error, and both count as no report. A closed
  // pipe makes it return 1, and the read that follows then gives 0 bytes, which also ends the
  // reports.
  if (poll(&p, 1, 60000) != 1) return std::nullopt;
  int n = 0;
  return read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n) ? std::optional<int>(n) : std::nullopt;
}

// A child runs the operations one after another, reporting each finished one, and is killed at a
// random moment after its first report; 80 times over, each child going on from what the last
// one left. After every kill the file passes SQLite's check and, opened, holds every record whole
// and exactly the state after the last reported operation or after the one in flight.
TEST_F(ImageDatabaseTest, ChildrenKilledAgainAndAgainWhileStoringLeaveEveryRecordWhole) {
  std::mt19937 random(34);
  // Carried from round to round and copied into each child by fork, so that the child starts with
  // the first operation the database does not yet hold.
  int done = 0;  // operations the database holds
  for (int round = 0; round < 80; ++round) {
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(reports[0]);
      CImageDatabase db;
      if (!db.Open(file.string(), Folder())) _exit(3);
      // The loop has no end of its own: the child goes on until it is killed, or leaves with a
      // status that names the call that failed.
      for (int n = done;; ++n) {
        if (Apply(db, document, NthOperation(n)) != Status::kOk) _exit(4);
        if (write(reports[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(5);
      }
    }
    // The parent has to give up its copy of the write end. While it is open the pipe never reports
    // its end, and draining it after the kill would wait the full 60 seconds.
    close(reports[1]);
    // Waiting for the first report puts the kill after the child's open and at least one finished
    // operation, so every round makes progress.
    std::optional<int> last = ReadReport(reports[0]);
    ASSERT_TRUE(last) << "round " << round << ": the child reported nothing";
    // Up to 20 milliseconds more, so that the kill falls at a different point of the work in each
    // round. The child goes on reporting meanwhile; those numbers wait in the pipe and are read
    // once it is dead.
    usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round << ": status " << status;
    while (const std::optional<int> n = ReadReport(reports[0])) last = n;
    close(reports[0]);

    ASSERT_EQ(Column(file, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"})) << "round " << round;
    CImageDatabase db;
    ASSERT_TRUE(db.Open(file.string(), Folder())) << db.LastError();
    const std::map<std::string, int> found = WholeRecords(db, images);
    // Reports count from 0, so a last report of 12 means 13 finished operations.
    const int reported = *last + 1;
    // The child may have died between committing an operation and reporting it, so one operation
    // more than reported is allowed too. Whichever state is found sets done, so that the next
    // child neither repeats nor leaves out an operation.
    if (found == StateAfter(reported)) {
      done = reported;
    } else {
      ASSERT_EQ(found, StateAfter(reported + 1))
          << "round " << round << ": neither before nor after operation " << reported;
      done = reported + 1;
    }
    // Closed before the next round forks again, and before the table of pending files is read
    // directly.
    db.Close();
    ASSERT_EQ(Column(file, "SELECT count(*) FROM tblPendingFile"), (std::vector<std::string>{"0"}));
    // The checks in WholeRecords do not stop the test by themselves. Without this, the remaining
    // rounds would build on a damaged state and bury the first failure.
    if (HasFailure()) return;
  }
}

// Two processes store into one database at once, each its own captions and replacing them; one
// of them opens the database again and again meanwhile, as a second program starting would. Every
// store succeeds and every record is whole.
TEST_F(ImageDatabaseTest, TwoProcessesStoringAtOnceStoreEveryRecord) {
  constexpr int kStores = 60;
  // A pipe used as a starting gate: each child waits for one byte and the parent writes two at
  // once, so that both begin storing at about the same time instead of one after the other.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // With its own write end closed, a child sees the end of the pipe and exits with 2 if the
      // parent goes away before giving the start.
      close(go[1]);
      char byte = 0;
      if (read(go[0], &byte, 1) != 1) _exit(2);
      // Each child needs a document file of its own. With a shared one, the other process could
      // overwrite it between WriteAll and Store.
      const fs::path own = dir / ("document" + std::to_string(c));
      auto db = std::make_unique<CImageDatabase>();
      if (!db->Open(file.string(), Folder())) _exit(3);
      for (int n = 0; n < kStores; ++n) {
        // Only the second child does this, after every five or six stores: at n = 5, 11 and so on
        // up to 59. The assignment destroys the old object first and the new one is opened after
        // that, so what Open cleans up must spare the copy that the other process is storing at
        // that moment.
        if (c == 1 && n % 6 == 5) {
          db = std::make_unique<CImageDatabase>();
          if (!db->Open(file.string(), Folder())) _exit(4);
        }
        // The second child's versions start at 1000, so a record shows which process wrote it. n %
        // 20 brings each caption round three times, and so the later stores replace earlier ones.
        const int version = c * 1000 + n;
        WriteAll(own, DocumentOf("p" + std::to_string(c) + "-" + std::to_string(n % 20), version));
        if (db->Store(own.string(),
                      {"p" + std::to_string(c) + "-" + std::to_string(n % 20), "2026-12-17 10:00:00", "Kim",
                       std::to_string(version), ""},
                      ResultsOf(version), true) != Status::kOk) {
          _exit(10);
        }
      }
      // Without this exit the child would go on with the parent's loop and start children of its
      // own.
      _exit(0);
    }
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  CImageDatabase db;
  ASSERT_TRUE(db.Open(file.string(), Folder()));
  const std::map<std::string, int> found = WholeRecords(db, images);
  std::map<std::string, int> expected;
  for (int c = 0; c < 2; ++c) {
    // Only the last 20 of the 60 stores remain visible, one for each caption: p1-0 was written at
    // n = 0, 20 and 40 and must hold version 1040.
    for (int n = kStores - 20; n < kStores; ++n)
      expected["p" + std::to_string(c) + "-" + std::to_string(n % 20)] = c * 1000 + n;
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace kp
