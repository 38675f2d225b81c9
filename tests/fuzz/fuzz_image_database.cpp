// The image database file, whatever its tables hold: opening it (which
// finishes or undoes interrupted stores and deletes), listing, finding,
// loading results, fetching and deleting records use no file outside the
// image folder but the fetch destination, and a search by a row's own author
// or description finds only rows holding all of it. The target works in its own folder,
// where a stored relative path such as "outside.kpf" names the file that
// must stay as it is.
#include <QCoreApplication>
#include <unistd.h>

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "measure/db/image_database.h"

namespace fs = std::filesystem;

namespace {
// The author search's rule: a prefix, ASCII letters in either case.
bool StartsWithFolded(const std::string& value, const std::string& start) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return value.size() >= start.size() &&
         std::equal(start.begin(), start.end(), value.begin(), [&](char a, char b) { return fold(a) == fold(b); });
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fuzzer names its inputs relative to the folder it started in.
  static const fs::path started = fs::current_path();
  const fs::path root = kp::fuzz::Scratch() / "db";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "images");
  FUZZ_CHECK(chdir(root.c_str()) == 0);
  const std::string keep = "a file outside the image folder";
  std::ofstream(root / "outside.kpf", std::ios::binary) << keep;
  const std::string database = kp::fuzz::WriteInput(data, size, "db/Kp9.mdb");
  {
    kp::CImageDatabase db;
    if (db.Open(database, (root / "images").string() + "/")) {
      db.ShowAll();
      const std::vector<kp::ImageRecord> rows = db.Rows();
      for (std::size_t i = 0; i < rows.size() && i < 4; ++i) {
        kp::ImageRecord found;
        db.Find(rows[i].caption, &found);
        kp::CMeasureRecordList results;
        db.LoadMeasureRecords(results, rows[i].caption);
        db.Fetch(rows[i].caption, (root / "fetched.kpf").string());
        db.SearchCaption(rows[i].caption);
        // A search by a row's own text finds only rows holding that whole text, or is refused.
        const std::string& author = rows[i].author;
        if (db.SearchAuthor(author) >= 0)
          for (const kp::ImageRecord& r : db.Rows()) FUZZ_CHECK(StartsWithFolded(r.author, author));
        const QString description = QString::fromStdString(rows[i].description);
        if (db.SearchDescription(rows[i].description) >= 0)
          for (const kp::ImageRecord& r : db.Rows())
            FUZZ_CHECK(QString::fromStdString(r.description).contains(description, Qt::CaseInsensitive));
        db.SearchParameterRange(1, -1e9, 1e9);
      }
      if (!rows.empty()) db.Delete(rows.front().caption);
    }
  }
  FUZZ_CHECK(kp::fuzz::ReadAll((root / "outside.kpf").string()) == std::vector<std::uint8_t>(keep.begin(), keep.end()));
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    FUZZ_CHECK(name == "images" || name == "outside.kpf" || name == "fetched.kpf" || name.rfind("Kp9.mdb", 0) == 0);
  }
  FUZZ_CHECK(chdir(started.c_str()) == 0);
  return 0;
}
