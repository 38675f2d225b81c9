// The image database: storing records on the disk, and searches over 10,000 stored records, each
// with three results. Peers: the same indexed queries run straight through Qt SQL, without the
// view; scripts/bench-peers runs the sqlite3 shell on the same file (KP_BENCH_DB_DIR keeps it).
// The search fixture is built once in /dev/shm when it is there, so that building it does not
// wait on the disk; the searches read from the page cache either way.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/db_records.h"
#include "measure/db/image_database.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRecords = 10000;

// The records of the search fixture: 100 a day over 100 days, three results each.
kp::ImageRecord SampleRecord(int i, kp::CMeasureRecordList& results, std::mt19937& random) {
  std::uniform_real_distribution<double> radius(1.0, 100.0), area(10.0, 10000.0);
  char caption[32], date[32];
  std::snprintf(caption, sizeof caption, "sample-%05d", i);
  std::snprintf(date, sizeof date, "2026-%02d-%02d %02d:%02d:00", 1 + (i / 100) / 28, 1 + (i / 100) % 28, (i % 100) / 5,
                (i * 7) % 60);
  results = {};
  results.Append({kp::kCommandCircle, kp::kParameterRadius, radius(random), "um", 0});
  results.Append({kp::kCommandCircle, kp::kParameterArea, area(random), "um2", 0});
  results.Append({kp::kCommandCellCount, kp::kParameterNumber, static_cast<double>(i % 50), " ", 0});
  return {caption, date, "author " + std::to_string(i % 20), "stain " + std::to_string(i), ""};
}

struct Fixture {
  fs::path dir;
  bool keep = false;
  std::unique_ptr<kp::CImageDatabase> db;

  Fixture() {
    if (const char* kept = std::getenv("KP_BENCH_DB_DIR")) {
      dir = kept;
      keep = true;
      fs::create_directories(dir);
    } else {
      const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
      std::string tmpl = (base / "kp-bench-db-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) std::abort();
      dir = tmpl;
    }
    const std::string file = (dir / "Kp9.mdb").string();
    const bool made = fs::exists(file);
    if (!made && !kp::CreateImageDatabase(file)) std::abort();
    db = std::make_unique<kp::CImageDatabase>();
    if (!db->Open(file, (dir / "images").string())) std::abort();
    if (made) return;
    const std::string document = (dir / "Kp9.kpf").string();
    std::ofstream(document) << "document";
    std::mt19937 random(7);
    kp::CMeasureRecordList results;
    for (int i = 0; i < kRecords; ++i) {
      const kp::ImageRecord record = SampleRecord(i, results, random);
      if (db->Store(document, record, results, false) != kp::CImageDatabase::Status::kOk) std::abort();
    }
  }
  ~Fixture() {
    db.reset();
    std::error_code ec;
    if (!keep) fs::remove_all(dir, ec);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Report(benchmark::State& state, long found) {
  state.counters["found"] = static_cast<double>(found);
  state.counters["rows_searched"] = kRecords;
}

// Storing on the disk the program's data lives on (the temporary folder, never memory): a document
// of 16 KB and three results per record, each record a new caption. records/s is the rate.
void BM_DatabaseStore(benchmark::State& state) {
  const char* base = std::getenv("KP_BENCH_DISK_DIR");
  std::string tmpl = ((base ? fs::path(base) : fs::temp_directory_path()) / "kp-bench-store-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  const fs::path dir = tmpl;
  const std::string file = (dir / "Kp9.mdb").string();
  if (!kp::CreateImageDatabase(file)) std::abort();
  const std::string document = (dir / "Kp9.kpf").string();
  std::ofstream(document, std::ios::binary) << std::string(16384, 'k');
  std::mt19937 random(35);
  kp::CMeasureRecordList results;
  int i = 0;
  double seconds = 0;
  {
    kp::CImageDatabase db;
    if (!db.Open(file, (dir / "images").string())) std::abort();
    // Records and their results are made outside the clock; Google Benchmark's rates divide by
    // processor time, which a store mostly spends waiting on the disk.
    for (auto _ : state) {
      state.PauseTiming();
      const kp::ImageRecord record = SampleRecord(i++, results, random);
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      if (db.Store(document, record, results, false) != kp::CImageDatabase::Status::kOk) std::abort();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  state.counters["records_per_s"] = static_cast<double>(i) / seconds;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_DatabaseStore)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A search that returns all 10,000 records (every day), newest first: the view is filled with
// every row.
void BM_DatabaseSearchAll10000(benchmark::State& state) {
  auto& db = *Shared().db;
  long found = 0;
  for (auto _ : state) found = db.SearchDate("2026-01-01", "2026-12-31");
  if (found != kRecords) state.SkipWithError("the search did not return every record");
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchAll10000)->Unit(benchmark::kMillisecond);

// Peer: the same query straight through Qt SQL, every text of every row converted once.
void BM_DatabaseSearchAll10000RawQuery(benchmark::State& state) {
  Shared();
  long found = 0;
  {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-raw-all"));
    conn.setDatabaseName(QString::fromStdString((Shared().dir / "Kp9.mdb").string()));
    if (!conn.open()) std::abort();
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT Caption, Date, Author, Description, Path FROM tblImageList WHERE Date >= ? "
                       "AND Date <= ? ORDER BY Date DESC"));
    for (auto _ : state) {
      q.addBindValue(QStringLiteral("2026-01-01"));
      q.addBindValue(QStringLiteral("2026-12-31 23:59:59"));
      q.exec();
      found = 0;
      while (q.next()) {
        for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(q.value(c).toString());
        ++found;
      }
    }
    q.finish();
    conn.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-raw-all"));
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchAll10000RawQuery)->Unit(benchmark::kMillisecond);

void BM_DatabaseSearchCaption(benchmark::State& state) {
  auto& db = *Shared().db;
  long found = 0;
  for (auto _ : state) found = db.SearchCaption("sample-0123");
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchCaption)->Unit(benchmark::kMicrosecond);

void BM_DatabaseSearchDate(benchmark::State& state) {
  auto& db = *Shared().db;
  long found = 0;
  for (auto _ : state) found = db.SearchDate("2026-02-03", "2026-02-03");
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchDate)->Unit(benchmark::kMicrosecond);

void BM_DatabaseSearchParameterRange(benchmark::State& state) {
  auto& db = *Shared().db;
  long found = 0;
  for (auto _ : state) found = db.SearchParameterRange(kp::kParameterRadius, 50.0, 50.5);
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchParameterRange)->Unit(benchmark::kMicrosecond);

void BM_DatabaseSearchAuthor(benchmark::State& state) {
  auto& db = *Shared().db;
  long found = 0;
  for (auto _ : state) found = db.SearchAuthor("author 13");
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchAuthor)->Unit(benchmark::kMicrosecond);

// A text inside the description, from the trigram index.
void BM_DatabaseSearchDescription(benchmark::State& state) {
  auto& db = *Shared().db;
  long found = 0;
  for (auto _ : state) found = db.SearchDescription("n 4242");
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchDescription)->Unit(benchmark::kMicrosecond);

// A pasted text of 3,000 characters to 1 MB searched as a Description (it is in no record): the
// search asks the index for a bounded number of its trigrams. peak_rss_mb is the process's peak,
// fixture included.
std::string PastedText(std::size_t bytes) {
  std::mt19937 random(34);
  const char* words[] = {"cell", "nucleus", "stain", "DAPI", "mitosis", "field", "focus", "slide", "edge", "blur"};
  std::string text;
  while (text.size() < bytes) text += std::string(words[random() % 10]) + " ";
  text.resize(bytes);
  return text;
}

void BM_DatabaseSearchDescriptionPasted(benchmark::State& state) {
  auto& db = *Shared().db;
  const std::string text = PastedText(static_cast<std::size_t>(state.range(0)));
  long found = 0;
  for (auto _ : state) found = db.SearchDescription(text);
  Report(state, found);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_DatabaseSearchDescriptionPasted)->Arg(3000)->Arg(30000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Peer: sqlite3 looking for the same text in every description (instr, ASCII case folded), the
// plain way without the index.
void BM_DatabaseSearchDescriptionPastedScan(benchmark::State& state) {
  Shared();
  const QString text = QString::fromStdString(PastedText(static_cast<std::size_t>(state.range(0))));
  long found = 0;
  {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-scan"));
    conn.setDatabaseName(QString::fromStdString((Shared().dir / "Kp9.mdb").string()));
    if (!conn.open()) std::abort();
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT rowid, * FROM tblImageList WHERE instr(lower(Description), lower(?)) > 0 "
                             "ORDER BY Date DESC"));
    for (auto _ : state) {
      q.addBindValue(text);
      q.exec();
      found = 0;
      while (q.next()) ++found;
    }
    q.finish();
    conn.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-scan"));
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchDescriptionPastedScan)->Arg(3000)->Arg(30000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Opening as the Database bar does and its first search, at 1,000 and 200,000 records (three
// results and a document file each): the bar's grid reads a window of 256 records at a time, so
// both cost the same at either size. The databases are made once per process in /dev/shm.
const fs::path& SizedDatabase(long records) {
  struct Made {
    fs::path dir;
    ~Made() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  };
  static std::map<long, Made> made;
  Made& m = made[records];
  if (m.dir.empty()) {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "kp-bench-db-sized-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    m.dir = tmpl;
    std::string error;
    if (!kpbench::MakeImageDatabase(m.dir, records, &error)) std::abort();
  }
  return m.dir;
}

constexpr std::size_t kGridWindow = 256;  // the Database bar's

void OpenAsTheBar(kp::CImageDatabase& db, const fs::path& dir) {
  db.SetWindow(kGridWindow);
  if (!db.Open((dir / "Kp9.mdb").string(), (dir / "images").string())) std::abort();
}

// What a user does first, each showing its first window: nothing more than opening (search 0),
// or searching the records of an author (one in 20 of all), of one day, of one caption, of a
// description text, or of a result range.
long FirstSearch(kp::CImageDatabase& db, int kind) {
  switch (kind) {
    case 0:
      return static_cast<long>(db.Rows().size());
    case 1:
      return db.SearchAuthor("author 13");
    case 2:
      return db.SearchDate("2026-03-02", "2026-03-02");
    case 3:
      return db.SearchCaption("sample-0000123");
    case 4:
      return db.SearchDescription("stain 123");
    default:
      return db.SearchParameterRange(1, 50.0, 50.05);
  }
}

// Opening (which shows the first window of every record) and one search, as one step.
void BM_DatabaseOpenAndFirstSearch(benchmark::State& state) {
  const fs::path& dir = SizedDatabase(state.range(0));
  long found = 0;
  for (auto _ : state) {
    kp::CImageDatabase db;
    OpenAsTheBar(db, dir);
    found = FirstSearch(db, static_cast<int>(state.range(1)));
  }
  state.counters["shown"] = static_cast<double>(found);
}
BENCHMARK(BM_DatabaseOpenAndFirstSearch)
    ->ArgsProduct({{1000, 200000}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"records", "search"})
    ->Unit(benchmark::kMillisecond);

// Peer: the caption search's query straight through Qt SQL, rows read and dropped.
void BM_DatabaseSearchCaptionRawQuery(benchmark::State& state) {
  Shared();
  long found = 0;
  {
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-raw"));
    conn.setDatabaseName(QString::fromStdString((Shared().dir / "Kp9.mdb").string()));
    if (!conn.open()) std::abort();
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT rowid, * FROM tblImageList WHERE Caption LIKE ? ESCAPE '\\' ORDER BY Date DESC"));
    for (auto _ : state) {
      q.addBindValue(QStringLiteral("sample-0123%"));
      q.exec();
      found = 0;
      while (q.next()) {
        benchmark::DoNotOptimize(q.value(1));
        ++found;
      }
    }
    q.finish();
    conn.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-raw"));
  Report(state, found);
}
BENCHMARK(BM_DatabaseSearchCaptionRawQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
