#pragma once
// Making and reading SQLite fixture files straight through Qt SQL, independent of the database
// classes under test. Each call opens its own connection and closes it before returning.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>
#include <string>
#include <vector>

namespace kp::test {

// Runs the statements in order on the file (created when missing).
inline void ExecSql(const std::filesystem::path& file, const std::vector<std::string>& statements) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-writer"));
    db.setDatabaseName(QString::fromStdString(file.string()));
    ASSERT_TRUE(db.open());
    for (const std::string& s : statements) {
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QString::fromStdString(s))) << s;
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-writer"));
}

// The first column of every row the query returns, as text.
inline std::vector<std::string> SqlColumn(const std::filesystem::path& file, const std::string& select) {
  std::vector<std::string> out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-reader"));
    db.setDatabaseName(QString::fromStdString(file.string()));
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QString::fromStdString(select))) << select;
    while (q.next()) out.push_back(q.value(0).toString().toStdString());
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-reader"));
  return out;
}

}  // namespace kp::test
