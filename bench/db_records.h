#pragma once
// Image databases of a given size for the database benchmarks (bench_image_database.cpp and the
// whole-process tool in tools/).
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <filesystem>
#include <string>

#include "measure/db/image_database.h"

namespace kpbench {

// `records` records over 400 days with three results each, written straight into the file in
// one transaction, and an empty document file for each in the image folder.
inline bool MakeImageDatabase(const std::filesystem::path& folder, long records, std::string* error) {
  namespace fs = std::filesystem;
  fs::create_directories(folder / "images");
  const std::string file = (folder / "Kp9.mdb").string();
  if (!kp::CreateImageDatabase(file, error)) return false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
    db.setDatabaseName(QString::fromStdString(file));
    if (!db.open()) return false;
    QSqlQuery image(db), param(db);
    // The indexes of a large file stay in memory while it is made.
    image.exec(QStringLiteral("PRAGMA cache_size = -524288"));
    if (!db.transaction()) return false;
    image.prepare(QStringLiteral(
        "INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES (?, ?, ?, ?, ?)"));
    param.prepare(QStringLiteral(
        "INSERT INTO tblParamList (Caption, Command, paramID, Value, Unit) VALUES (?, ?, ?, ?, ?)"));
    for (long i = 0; i < records; ++i) {
      char caption[32], date[32];
      std::snprintf(caption, sizeof caption, "sample-%07ld", i);
      const long minute = i * 400L * 24 * 60 / records;
      std::snprintf(date, sizeof date, "2026-%02ld-%02ld %02ld:%02ld:00", 1 + minute / (24 * 60) / 31 % 12,
                    1 + minute / (24 * 60) % 31, minute / 60 % 24, minute % 60);
      const std::string path = (folder / "images" / (std::string(caption) + ".df")).string();
      image.addBindValue(QString::fromLatin1(caption));
      image.addBindValue(QString::fromLatin1(date));
      image.addBindValue(QStringLiteral("author %1").arg(i % 20));
      image.addBindValue(QStringLiteral("stain %1").arg(i));
      image.addBindValue(QString::fromStdString(path));
      if (!image.exec()) return false;
      for (int p = 0; p < 3; ++p) {
        param.addBindValue(QString::fromLatin1(caption));
        param.addBindValue(static_cast<int>(kp::kCommandCircle));
        param.addBindValue(p + 1);
        param.addBindValue(static_cast<double>((i * 37 + p * 11) % 1000) / 10.0);
        param.addBindValue(QStringLiteral("um"));
        if (!param.exec()) return false;
      }
      if (std::FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
    }
    if (!db.commit()) return false;
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("make"));
  return true;
}


}  // namespace kpbench
