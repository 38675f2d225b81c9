// The database classes on SQLite files. Fixture files are made and read back through Qt SQL
// directly, not through the classes under test.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/ado.h"
#include "support/sqlite_files.h"
#include "support/test_env.h"

namespace kp::db {
namespace {

namespace fs = std::filesystem;
// Checks through Column read the database file itself, so they show what was written, not what a
// recordset still holds in memory.
constexpr auto Column = &kp::test::SqlColumn;
constexpr auto Exec = &kp::test::ExecSql;

std::string Conn(const fs::path& file) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string(); }

class AdoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder named after itself, emptied first: a database left by an earlier run
    // would make CREATE TABLE fail.
    dir = kp::test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "images.db";
    // The rows are chosen for the filter and sort tests: a quote in a caption, the LIKE wildcards
    // % and _ in descriptions, authors that differ in case, and one date at midnight. IDs run from
    // 1 to 4 in this order.
    Exec(file, {"CREATE TABLE tblImageList (ID INTEGER PRIMARY KEY AUTOINCREMENT, Caption TEXT, Date TEXT, "
                "Author TEXT, Description TEXT, Path TEXT)",
                "CREATE TABLE tblParamList (ID INTEGER PRIMARY KEY AUTOINCREMENT, Caption TEXT, Command INTEGER, "
                "paramID INTEGER, Value REAL)",
                "INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES "
                "('cells-1', '2026-03-01 09:00:00', 'Ann', 'HeLa, 40x', '/img/cells-1.df'), "
                "('o''brien', '2026-03-02 00:00:00', 'Bob', 'stain 100% done', '/img/o.df'), "
                "('cells-2', '2026-03-02 14:30:00', 'Annette', 'under_score', '/img/cells-2.df'), "
                "('dish', '2026-03-03 08:15:00', 'ann', 'empty dish', '/img/dish.df')"});
  }

  // The captions of the recordset's rows, in its order.
  static std::vector<std::string> Captions(CADORecordset& rs) {
    std::vector<std::string> out;
    // Field 1 is Caption because ID is field 0. The walk leaves the recordset at its end, so a
    // caller must move before reading fields again.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
      std::string c;
      EXPECT_TRUE(rs.GetFieldValue(1, c));
      out.push_back(c);
    }
    return out;
  }

  fs::path dir, file;
};

TEST_F(AdoTest, OpensOnlyExistingDatabaseFilesAndSaysWhy) {
  CADODatabase db;
  EXPECT_FALSE(db.Open(Conn(dir / "missing.mdb")));
  EXPECT_NE(db.GetLastErrorString().find("missing.mdb"), std::string::npos) << db.GetLastErrorString();
  // SQLite by default creates a missing file when it opens one, so the refusal must leave no empty
  // database behind.
  EXPECT_FALSE(fs::exists(dir / "missing.mdb")) << "opening creates nothing";

  // The temporary stream closes at the end of this statement, so the text is on disk before Open.
  // SQLite looks at a file's header only when it first reads from it, so Open must do more than
  // get a handle to notice this one.
  std::ofstream(dir / "text.mdb") << "Standard Jet DB, but really just some text that is not a database at all";
  EXPECT_FALSE(db.Open(Conn(dir / "text.mdb")));
  EXPECT_FALSE(db.GetLastErrorString().empty());
  EXPECT_FALSE(db.IsOpen());

  // The same object opens a good file after two failures, so a failed Open must leave it usable.
  EXPECT_TRUE(db.Open(Conn(file))) << db.GetLastErrorString();
  EXPECT_EQ(db.GetPath(), file.string());
  // The key is found in any case, and the space inside the path is kept.
  EXPECT_EQ(DataSourceOf("provider=x;DATA SOURCE=/a b/c.mdb"), "/a b/c.mdb");
}

TEST_F(AdoTest, TableRecordsetReadsFieldsByPositionAndName) {
  CADODatabase db;
  ASSERT_TRUE(db.Open(Conn(file)));
  CADORecordset rs(&db);
  EXPECT_FALSE(rs.Open("tblMissing"));
  ASSERT_TRUE(rs.Open("tblImageList"));
  EXPECT_EQ(rs.GetFieldCount(), 6);
  EXPECT_EQ(rs.GetRecordCount(), 4);
  EXPECT_EQ(Captions(rs), (std::vector<std::string>{"cells-1", "o'brien", "cells-2", "dish"}));
  // Captions left the recordset at its end; without this move there would be no current record to
  // read.
  rs.MoveFirst();
  std::string path;
  int id = 0;
  ASSERT_TRUE(rs.GetFieldValue(5, path));
  // The column is declared as ID, so names match without regard to case.
  ASSERT_TRUE(rs.GetFieldValue("id", id));
  EXPECT_EQ(path, "/img/cells-1.df");
  EXPECT_EQ(id, 1);
  EXPECT_FALSE(rs.GetFieldValue(6, path)) << "past the last field";
  // Four moves from the first of four rows step just past the last one.
  for (int i = 0; i < 4; ++i) rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_FALSE(rs.GetFieldValue(1, path)) << "no current record at the end";
}

TEST_F(AdoTest, FiltersBindUserTextSoQuotesAndWildcardsMatchLiterally) {
  CADODatabase db;
  ASSERT_TRUE(db.Open(Conn(file)));
  CADORecordset rs(&db);
  ASSERT_TRUE(rs.Open("tblImageList"));
  struct Case {
    const char* what;
    Filter filter;
    std::vector<std::string> captions;
  };
  using Op = FilterTerm::Op;
  // Dates compare as text, and a prefix sorts before the longer string. "2026-03-02" is thus below
  // "2026-03-02 00:00:00": as a lower bound it takes in both rows of that day, as an upper bound
  // it shuts both out. With the upper bound "2026-03-03" the two rows come in, but dish at 08:15
  // that day stays out. An unescaped % would match all four descriptions.
  const Case cases[] = {
      {"caption with a quote", {{"Caption", Op::Equal, QStringLiteral("o'brien")}}, {"o'brien"}},
      {"text that would end the statement", {{"Caption", Op::Equal, QStringLiteral("x' OR '1'='1")}}, {}},
      {"author starts with, any case",
       {{"Author", Op::Like, QString::fromStdString(LikeStartsWith("ann"))}},
       {"cells-1", "cells-2", "dish"}},
      {"percent is literal", {{"Description", Op::Like, QString::fromStdString(LikeContains("100%"))}}, {"o'brien"}},
      {"percent alone matches no wildcard",
       {{"Description", Op::Like, QString::fromStdString(LikeContains("%"))}},
       {"o'brien"}},
      {"underscore is literal", {{"Description", Op::Like, QString::fromStdString(LikeContains("r_s"))}}, {"cells-2"}},
      {"day bounds carry no time of day",
       {{"Date", Op::AtLeast, QStringLiteral("2026-03-02")}, {"Date", Op::AtMost, QStringLiteral("2026-03-02")}},
       {}},
      {"two days",
       {{"Date", Op::AtLeast, QStringLiteral("2026-03-02")}, {"Date", Op::AtMost, QStringLiteral("2026-03-03")}},
       {"o'brien", "cells-2"}},
  };
  for (const Case& c : cases) {
    // Each filter replaces the one before: the author case finds three rows right after a case
    // that found none.
    ASSERT_TRUE(rs.SetFilter(c.filter)) << c.what;
    EXPECT_EQ(rs.GetRecordCount(), static_cast<long>(c.captions.size())) << c.what;
    EXPECT_EQ(Captions(rs), c.captions) << c.what;
  }
  // A field name cannot be bound like a value, so a name that is no column has to be refused. The
  // count read from the file shows that the table is untouched.
  EXPECT_FALSE(rs.SetFilter({{"Caption) OR (1", Op::Equal, QStringLiteral("x")}})) << "unknown field";
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblImageList"), std::vector<std::string>{"4"});
  ASSERT_TRUE(rs.RemoveFilter());
  EXPECT_EQ(rs.GetRecordCount(), 4);
}

TEST_F(AdoTest, SortsByCheckedFieldsOnly) {
  CADODatabase db;
  ASSERT_TRUE(db.Open(Conn(file)));
  CADORecordset rs(&db);
  ASSERT_TRUE(rs.Open("tblImageList"));
  ASSERT_TRUE(rs.SetSort("Date DESC"));
  // Both rows of 2026-03-02 are ordered by their time, so the 14:30 one comes first.
  EXPECT_EQ(Captions(rs), (std::vector<std::string>{"dish", "cells-2", "o'brien", "cells-1"}));
  ASSERT_TRUE(rs.SetSort("author asc, Date"));
  // Field names and directions are taken in any case, but the values sort by character code:
  // "Ann", "Annette", "Bob", then "ann". Ignoring case would put dish second.
  EXPECT_EQ(Captions(rs), (std::vector<std::string>{"cells-1", "cells-2", "o'brien", "dish"}));
  EXPECT_FALSE(rs.SetSort("Date; DROP TABLE tblImageList"));
  EXPECT_EQ(Column(file, "SELECT count(*) FROM tblImageList"), std::vector<std::string>{"4"});
}

TEST_F(AdoTest, AddNewUpdateAndDeleteWriteThroughAtOnce) {
  CADODatabase db;
  ASSERT_TRUE(db.Open(Conn(file)));
  CADORecordset rs(&db);
  ASSERT_TRUE(rs.Open("tblParamList"));
  EXPECT_EQ(rs.GetRecordCount(), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(rs.AddNew());
    // The middle row gets another caption, so the delete loop below has a row between its two
    // matches that must survive.
    EXPECT_TRUE(rs.SetFieldValue(1, std::string(i == 1 ? "other" : "cap")));
    EXPECT_TRUE(rs.SetFieldValue(2, 32900 + i));
    EXPECT_TRUE(rs.SetFieldValue(3, i + 1));
    EXPECT_TRUE(rs.SetFieldValue(4, 2.5 * i));
    ASSERT_TRUE(rs.Update());
    // Starts at a value no row holds, so a read that leaves it alone cannot pass, not even for the
    // first row's 0.
    double value = -1;
    ASSERT_TRUE(rs.GetFieldValue(4, value)) << "the new record is current";
    // 0, 2.5 and 5 are exact in binary, so plain equality is enough.
    EXPECT_EQ(value, 2.5 * i);
  }
  // Value is a REAL column, so SQLite writes 0 and 5 as "0.0" and "5.0" when joining them to text.
  EXPECT_EQ(Column(file,
                   "SELECT Caption || ':' || Command || ':' || paramID || ':' || Value FROM tblParamList "
                   "ORDER BY ID"),
            (std::vector<std::string>{"cap:32900:1:0.0", "other:32901:2:2.5", "cap:32902:3:5.0"}));

  // Delete every row of one caption the way the callers walk them.
  ASSERT_TRUE(rs.SetFilter({{"Caption", FilterTerm::Op::Equal, QStringLiteral("cap")}}));
  // Delete must leave the position on the deleted record. If it stepped on by itself, MoveNext
  // would skip the second "cap" row and that row would stay in the table.
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    ASSERT_TRUE(rs.Delete());
    std::string gone;
    EXPECT_FALSE(rs.GetFieldValue(1, gone)) << "a deleted record has no fields";
  }
  EXPECT_EQ(Column(file, "SELECT Caption FROM tblParamList"), std::vector<std::string>{"other"});
}

TEST_F(AdoTest, MovingOffAChangedRecordWritesItsChanges) {
  CADODatabase db;
  ASSERT_TRUE(db.Open(Conn(file)));
  CADORecordset rs(&db);
  ASSERT_TRUE(rs.Open("tblImageList"));
  rs.MoveFirst();
  // No Update is called: MoveNext alone must write the pending author. The last two rows keep
  // theirs, which shows that each change went to its own record.
  for (const char* text : {"one", "two"}) {
    ASSERT_TRUE(rs.SetFieldValue("Author", std::string(text)));
    rs.MoveNext();
  }
  EXPECT_EQ(Column(file, "SELECT Author FROM tblImageList ORDER BY ID"),
            (std::vector<std::string>{"one", "two", "Annette", "ann"}));
  CADORecordset query(&db);
  ASSERT_TRUE(query.Open("SELECT * FROM tblParamList", CADORecordset::openQuery));
  // tblParamList is empty here, so the five fields come from the statement's columns and not from
  // a row.
  EXPECT_EQ(query.GetFieldCount(), 5);
  EXPECT_FALSE(query.AddNew()) << "query rows are read-only";
}

TEST_F(AdoTest, CatalogAppendsAColumnOnce) {
  CADOXCatalog catalog;
  ASSERT_TRUE(catalog.Open(Conn(file)));
  EXPECT_TRUE(catalog.AddColumn("tblParamList", "Unit", adWChar, 20));
  // SQLite treats column names that differ only in case as the same, so "unit" counts as present.
  EXPECT_FALSE(catalog.AddColumn("tblParamList", "unit", adWChar, 20)) << "already there";
  // The quote in this name would close a quoted identifier and let the rest declare a second
  // column.
  EXPECT_FALSE(catalog.AddColumn("tblParamList", "x\" TEXT, y", adWChar, 20)) << "not a plain name";
  EXPECT_FALSE(catalog.AddColumn("tblNone", "Unit", adWChar, 20));
  EXPECT_EQ(Column(file, "SELECT name FROM pragma_table_info('tblParamList')"),
            (std::vector<std::string>{"ID", "Caption", "Command", "paramID", "Value", "Unit"}));
}

TEST_F(AdoTest, CompactionWritesACopyAndRefusesAnExistingDestination) {
  // Deleting the large blob leaves its pages free inside the file, which does not shrink by
  // default. The compacted copy can then be measurably smaller while holding the same rows.
  Exec(file, {"CREATE TABLE filler (b BLOB)", "INSERT INTO filler VALUES (zeroblob(1000000))", "DELETE FROM filler"});
  const fs::path compact = dir / "compact.db";
  std::string error;
  ASSERT_TRUE(CJetEngine::CompactDatabase(Conn(file), Conn(compact), &error)) << error;
  EXPECT_LT(fs::file_size(compact), fs::file_size(file));
  EXPECT_EQ(Column(compact, "SELECT Caption FROM tblImageList ORDER BY ID"),
            (std::vector<std::string>{"cells-1", "o'brien", "cells-2", "dish"}));
  // The copy from the first run is still there, so the same call now has to fail.
  EXPECT_FALSE(CJetEngine::CompactDatabase(Conn(file), Conn(compact), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(CJetEngine::CompactDatabase(Conn(dir / "none.db"), Conn(dir / "out.db"), &error));
  // A missing source must be noticed before the destination is created.
  EXPECT_FALSE(fs::exists(dir / "out.db"));
}

TEST_F(AdoTest, RolledBackRowsNeverReachTheFileCommittedOnesDo) {
  CADODatabase db;
  ASSERT_TRUE(db.Open(Conn(file)));
  CADORecordset rs(&db);
  ASSERT_TRUE(rs.Open("tblImageList"));
  // ASSERT macros return from the enclosing function, here the lambda, so a failed step ends this
  // add but not the test.
  auto add = [&](const std::string& caption) {
    ASSERT_TRUE(rs.AddNew());
    ASSERT_TRUE(rs.SetFieldValue(1, caption));
    ASSERT_TRUE(rs.Update());
  };
  ASSERT_TRUE(db.BeginTrans());
  add("dropped");
  // After Update the new record is current, so the move is needed to make cells-1 the one deleted.
  rs.MoveFirst();
  ASSERT_TRUE(rs.Delete()) << "cells-1";
  // Must undo both the insert and the delete: in the final list "dropped" is absent and cells-1 is
  // back.
  ASSERT_TRUE(db.RollbackTrans());
  ASSERT_TRUE(db.BeginTrans());
  // The recordset is used again without reopening, so it has to survive the rollback.
  add("kept");
  ASSERT_TRUE(db.CommitTrans());
  EXPECT_FALSE(db.CommitTrans()) << "no transaction left to commit";
  // Closing first makes the next check see what remains in the file once the connection is gone.
  db.Close();
  EXPECT_EQ(Column(file, "SELECT Caption FROM tblImageList ORDER BY ID"),
            (std::vector<std::string>{"cells-1", "o'brien", "cells-2", "dish", "kept"}));
  EXPECT_FALSE(db.BeginTrans()) << "closed";
}

}  // namespace
}  // namespace kp::db
