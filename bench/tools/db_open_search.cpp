// The image database opened and searched by one whole process, as the Database bar does it: open
// with the grid's window, the first window of every record, then the first window of an author
// search, the rows written to standard output. scripts/bench-db times it beside the sqlite3 shell
// running the statements this process ran (KP_DB_STATEMENTS names a file that receives them).
//
//   kp_db_open_search make <folder> <records>   writes a database of that many records
//   kp_db_open_search <folder> <author>         opens it and searches
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/db_records.h"
#include "measure/db/image_database.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kGridWindow = 256;  // the Database bar's

std::FILE* g_statements = nullptr;

int Trace(unsigned, void*, void* statement, void*) {
  if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
    std::fprintf(g_statements, "%s;\n", sql);
    sqlite3_free(sql);
  }
  return 0;
}

int TraceEveryConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, Trace, nullptr);
  return SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
    std::string error;
    if (kpbench::MakeImageDatabase(argv[2], std::atol(argv[3]), &error)) return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s make <folder> <records> | %s <folder> <author>\n", argv[0], argv[0]);
    return 2;
  }
  if (const char* statements = std::getenv("KP_DB_STATEMENTS")) {
    g_statements = std::fopen(statements, "w");
    if (!g_statements) return 1;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceEveryConnection));
  }
  const fs::path folder = argv[1];
  int status = 0;
  {
    kp::CImageDatabase db;
    db.SetWindow(kGridWindow);
    if (!db.Open((folder / "Kp9.mdb").string(), (folder / "images").string())) {
      std::fprintf(stderr, "%s\n", db.LastError().c_str());
      return 1;
    }
    auto print = [](const std::vector<kp::ImageRecord>& rows) {
      for (const kp::ImageRecord& r : rows)
        std::printf("%s|%s|%s|%s\n", r.caption.c_str(), r.date.c_str(), r.author.c_str(), r.description.c_str());
    };
    print(db.Rows());
    if (db.SearchAuthor(argv[2]) < 0) status = 1;
    print(db.Rows());
  }
  if (g_statements) std::fclose(g_statements);
  return status;
}
