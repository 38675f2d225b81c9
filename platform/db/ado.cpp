/*
 * Gives access to SQLite files through Qt's SQL connections, with an editable in-memory recordset
 * on top, a way to add columns and a compacting copy. A connection string is reduced to a file
 * path, opened for writing where possible and read-only where the storage refuses writes. A
 * recordset borrows its database object, which must outlive it and be open, and loads the full
 * result into memory. Field changes wait in m_pending until Update writes them; moving, adding a
 * row, filtering and sorting call Update first. Errors of the recordset end up as the last error
 * of its database.
 */
#include "platform/db/ado.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kp::db {
namespace {

// Numbers the Qt connection names, which are shared by the whole process, so that two open
// databases never get the same one.
std::atomic<unsigned> g_connections{0};

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Works byte by byte and keeps the length, so a position found in the lower-case copy also fits
// the original string, as DataSourceOf needs. The parameter is unsigned because tolower is
// undefined for negative values other than EOF.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A name that came from the file itself, quoted for SQL.
std::string Quoted(const std::string& name) {
  // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the name early.
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Puts a backslash before the two LIKE wildcards and before the backslash itself: 50%_a becomes
// 50\%\_a. This works only together with the ESCAPE clause that Requery writes for a Like term.
std::string EscapeLike(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// The table's own spelling of `table`, or "" when the file has no such table.
std::string CanonicalTable(QSqlDatabase db, const std::string& table) {
  // Only real tables match, so a view's name gives "" as well, and so does a query that fails.
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
  q.addBindValue(Q(table));
  if (!q.exec() || !q.next()) return {};
  return S(q.value(0).toString());
}

// Requery and Update pair these names by position with the columns of SELECT *, so the order must
// stay that of the table. A failed query gives an empty list.
std::vector<std::string> TableColumns(QSqlDatabase db, const std::string& table) {
  std::vector<std::string> columns;
  QSqlQuery q(db);
  if (!q.exec(Q("PRAGMA table_info(" + Quoted(table) + ")"))) return columns;
  while (q.next()) columns.push_back(S(q.value(1).toString()));
  return columns;
}

// Stricter than quoting would require: size_2 passes, while 2size, an empty name and a name with a
// blank do not.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

// The path runs to the end of the string, so the data source has to be the last entry; anything
// after it would become part of the path. Without the key the result is empty, which Open and
// CompactDatabase refuse.
std::string DataSourceOf(const std::string& connectionString) {
  const std::string key = "data source=";
  const size_t at = Lower(connectionString).find(key);
  return at == std::string::npos ? std::string() : connectionString.substr(at + key.size());
}

std::string LikeStartsWith(const std::string& text) { return EscapeLike(text) + "%"; }
std::string LikeContains(const std::string& text) { return "%" + EscapeLike(text) + "%"; }

// ---- connection ----

CADODatabase::CADODatabase() = default;
CADODatabase::~CADODatabase() { Close(); }

namespace {

// The engine's own handle under a Qt connection, or null.
sqlite3* EngineOf(const QSqlDatabase& db) {
  // The type name is checked before the cast because the variant's content is driver specific, and
  // reading another type as sqlite3* would be undefined.
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
             ? *static_cast<sqlite3* const*>(handle.constData())
             : nullptr;
}

// How one attempt to open and read a file went.
struct Attempt {
  bool ok = false;
  bool notDatabase = false;  // the file is no database at all
  int systemError = 0;       // errno of the failing system call, when the engine knows it
  std::string text;          // the engine's words
};

// Opens the connection `name` on `path` (`query`: the URI parameters of a read-only open, or "" for
// a plain one) and reads the schema, since the engine opens any file and touches the storage only
// on the first read. The connection stays only when that worked.
Attempt TryOpen(const QString& name, const std::string& path, const std::string& query) {
  Attempt a;
  {
    // The inner block ends the life of the query and the connection object before removeDatabase,
    // which must not run while either still uses the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (query.empty()) {
      db.setDatabaseName(Q(path));
    } else {
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
      db.setDatabaseName(QString::fromLatin1(QUrl::fromLocalFile(Q(path)).toEncoded()) + Q("?" + query));
    }
    if (!db.open()) {
      a.text = S(db.lastError().text());
    } else {
      QSqlQuery q(db);
      a.ok = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
      if (!a.ok) {
        sqlite3* engine = EngineOf(db);
        // The message and the codes belong to the engine's handle, so they are copied before the
        // connection is closed below.
        a.text = engine ? sqlite3_errmsg(engine) : S(q.lastError().text());
        a.notDatabase = engine && sqlite3_errcode(engine) == SQLITE_NOTADB;
        a.systemError = engine ? sqlite3_system_errno(engine) : 0;
      }
      q.finish();
    }
    if (!a.ok) db.close();
  }
  if (!a.ok) QSqlDatabase::removeDatabase(name);
  return a;
}

// lstat does not follow links, so a dangling link counts as present and is not mistaken for a file
// that an attempt created.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The engine's shared-memory file is locked by every connection using it (a read lock on byte
// 128) and is at least 32 KB once in use.
bool UnusedSharedMemory(const std::string& shm) {
  const int fd = ::open(shm.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 128;
  lock.l_len = 1;
  // F_GETLK takes no lock. It only asks whether a write lock could be placed, and then sets l_type
  // to F_UNLCK.
  const bool unused = ::fstat(fd, &st) == 0 && st.st_size < 32768 && ::fcntl(fd, F_GETLK, &lock) == 0 &&
                      lock.l_type == F_UNLCK;
  ::close(fd);
  return unused;
}

// The -wal and -shm files a failed attempt made (they were not there before it), once no
// connection uses them.
void RemoveMadeSidecars(const std::string& path, bool walBefore, bool shmBefore) {
  const std::string wal = path + "-wal", shm = path + "-shm";
  // The shared memory is dealt with first, because its absence is the condition for touching the
  // log. The log itself goes only when it is an empty regular file, so that no logged change is
  // thrown away. Files that were there before the attempt are not unlinked.
  const bool shmGone =
      shmBefore ? !Exists(shm) : (!Exists(shm) || (UnusedSharedMemory(shm) && ::unlink(shm.c_str()) == 0));
  struct stat st {};
  if (!walBefore && shmGone && ::lstat(wal.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    ::unlink(wal.c_str());
  }
}

// Separates refusals by the storage from other errors, such as a missing file, and from 0, which
// say nothing about write access.
bool StorageRefusal(int error) {
  return error == EROFS || error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// Why the storage of `path` takes no writes, as the system says it, or "" when it seems to.
std::string WhyNotWritable(const std::string& path, int systemError) {
  // The error of the failed call comes first as the most direct evidence; permissions and the
  // state of the file system are examined only when it gives no reason.
  if (StorageRefusal(systemError)) return std::strerror(systemError);
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  // The folder counts as much as the file, since the engine creates its journal, -wal and -shm
  // files beside the database.
  for (const std::string& p : {path, folder}) {
    if (::access(p.c_str(), W_OK) != 0 && StorageRefusal(errno)) return std::strerror(errno);
  }
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    if (fs.f_flag & ST_RDONLY) return std::strerror(EROFS);
    if (fs.f_bavail == 0) return std::strerror(ENOSPC);
  }
  return {};
}

}  // namespace

// Tries a plain open first and retries read-only only when a reason is found why the storage takes
// no writes. m_name is set at the very end, on success, and IsOpen goes by it. The two unnamed
// arguments are ignored.
bool CADODatabase::Open(const std::string& connectionString, const std::string&, const std::string&) {
  Close();
  m_lastError.clear();
  m_readOnlyReason.clear();
  const std::string path = DataSourceOf(connectionString);
  std::error_code ec;
  // A plain open would create a missing file as a new empty database, so absence has to be caught
  // here.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    m_lastError = "Could not find file '" + path + "'.";
    return false;
  }
  const QString name = Q("kp-db-" + std::to_string(++g_connections));
  // Noted before the first attempt, so that the cleanup can tell files made by the engine from
  // those already there.
  const bool walBefore = Exists(path + "-wal"), shmBefore = Exists(path + "-shm");
  Attempt a = TryOpen(name, path, "");
  std::string why;
  if (a.ok) {
    // The engine falls back to reading a file it may not write.
    sqlite3* engine = EngineOf(QSqlDatabase::database(name, false));
    if (engine && sqlite3_db_readonly(engine, "main") == 1) {
      why = WhyNotWritable(path, 0);
      if (why.empty()) why = "the file cannot be written";
    }
  } else if (!a.notDatabase) {
    RemoveMadeSidecars(path, walBefore, shmBefore);
    why = WhyNotWritable(path, a.systemError);
    if (!why.empty()) {
      // A log-mode file is read with the engine's shared memory where it can be made, else as a
      // file nobody changes (no storage that refuses writes lets it change).
      for (const char* query : {"mode=ro", "immutable=1"}) {
        // The same name can be used again because a failed TryOpen has removed its connection.
        a = TryOpen(name, path, query);
        if (a.ok) break;
        RemoveMadeSidecars(path, walBefore, shmBefore);
        if (a.notDatabase) break;
      }
    }
  }
  if (!a.ok) {
    if (a.notDatabase) {
      m_lastError = "Unrecognized database format '" + path + "'.";
    } else {
      // A reason found in the storage replaces the engine's text; the system error is appended
      // only when the engine's text is used.
      m_lastError = "Cannot open the database '" + path + "': " + (why.empty() ? a.text : why) + ".";
      if (a.systemError != 0 && why.empty()) m_lastError += std::string(" (") + std::strerror(a.systemError) + ")";
    }
    return false;
  }
  m_name = S(name);
  m_path = path;
  // Empty for a writable database. Otherwise the file is open for reading only, and this tells
  // why.
  m_readOnlyReason = why;
  return true;
}

void CADODatabase::Close() {
  m_readOnlyReason.clear();
  // Returning early on an empty name makes repeated calls harmless; Open and the destructor call
  // this whatever the state.
  if (m_name.empty()) return;
  {
    // This handle has to go out of scope before removeDatabase, as in TryOpen.
    QSqlDatabase db = QSqlDatabase::database(Q(m_name), false);
    db.close();
  }
  QSqlDatabase::removeDatabase(Q(m_name));
  m_name.clear();
  m_path.clear();
}

bool CADODatabase::IsOpen() const { return !m_name.empty(); }

bool CADODatabase::BeginTrans() {
  if (!IsOpen()) return false;
  // The write lock is taken at once: a transaction that read first and wrote later could find
  // another process's commit in between and fail instead of waiting for it.
  QSqlQuery q(Connection());
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    m_lastError = S(q.lastError().text());
    return false;
  }
  return true;
}

bool CADODatabase::CommitTrans() {
  if (!IsOpen()) return false;
  QSqlDatabase db = Connection();
  // Qt sends a plain COMMIT to the engine, so this also ends the transaction that BeginTrans
  // started with its own SQL.
  if (!db.commit()) {
    m_lastError = S(db.lastError().text());
    return false;
  }
  return true;
}

bool CADODatabase::RollbackTrans() {
  if (!IsOpen()) return false;
  QSqlDatabase db = Connection();
  if (!db.rollback()) {
    m_lastError = S(db.lastError().text());
    return false;
  }
  return true;
}

// The false makes this a mere lookup: Qt would otherwise try to open a connection found closed.
QSqlDatabase CADODatabase::Connection() const { return QSqlDatabase::database(Q(m_name), false); }

// Binds the values to the markers in order, starting at 1, and passes the rows one by one to the
// callback. The views point into the engine's memory and their array is reused, so the callback
// must copy what it wants to keep. An error midway returns false after the earlier rows have been
// delivered.
bool CADODatabase::ReadRows(const std::string& command, const std::vector<QVariant>& values, int columns,
                            const std::function<void(const std::string_view* fields)>& row) {
  if (!IsOpen()) return false;
  // The engine's own handle under the Qt connection: Qt's rows would convert every text to UTF-16
  // and back.
  sqlite3* engine = EngineOf(Connection());
  if (!engine) {
    m_lastError = "The database connection has no engine handle.";
    return false;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(engine, command.c_str(), static_cast<int>(command.size()), &statement, nullptr) != SQLITE_OK) {
    m_lastError = sqlite3_errmsg(engine);
    sqlite3_finalize(statement);
    return false;
  }
  int marker = 1;
  for (const QVariant& v : values) {
    int rc = SQLITE_OK;
    switch (v.typeId()) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        rc = sqlite3_bind_int64(statement, marker, v.toLongLong());
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        rc = sqlite3_bind_double(statement, marker, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because the local
        // array is gone before the statement runs.
        rc = sqlite3_bind_blob(statement, marker, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      default:
        // Types not listed above travel as UTF-8 text, or as NULL when the variant is null.
        if (v.isNull()) {
          rc = sqlite3_bind_null(statement, marker);
        } else {
          const QByteArray text = v.toString().toUtf8();
          rc = sqlite3_bind_text(statement, marker, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
    if (rc != SQLITE_OK) {
      m_lastError = sqlite3_errmsg(engine);
      sqlite3_finalize(statement);
      return false;
    }
    ++marker;
  }
  // A request for more columns than the statement has is cut down, so the callback must not read
  // beyond the columns that exist.
  columns = std::clamp(columns, 0, sqlite3_column_count(statement));
  std::vector<std::string_view> fields(static_cast<size_t>(columns));
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      // The text is fetched before its length, since the fetch may convert the value and change
      // its byte count. NULL becomes a view with a null data(), which tells it from an empty text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      fields[static_cast<size_t>(c)] =
          text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, c))) : std::string_view();
    }
    row(fields.data());
  }
  if (rc != SQLITE_DONE) m_lastError = sqlite3_errmsg(engine);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE;
}

// ---- recordset ----

CADORecordset::CADORecordset(CADODatabase* database) : m_db(database) {}
CADORecordset::~CADORecordset() { Close(); }

void CADORecordset::Fail(const std::string& what) const {
  if (m_db) m_db->SetLastError(what);
}

// With openTable the source is a table name and the rows can be edited. Otherwise it is SQL run as
// it stands: the filter is ignored, and the editing methods return false.
bool CADORecordset::Open(const std::string& source, OpenType type, const Filter& filter) {
  Close();
  if (!m_db || !m_db->IsOpen()) return false;
  QSqlDatabase db = m_db->Connection();
  if (type == openTable) {
    const std::string table = CanonicalTable(db, source);
    if (table.empty()) {
      Fail("The table '" + source + "' does not exist.");
      return false;
    }
    m_source = table;
    m_columns = TableColumns(db, table);
    m_isTable = true;
    // Checked before the query is built, because Requery uses the result of FieldIndex as an index
    // without testing it for -1.
    for (const FilterTerm& t : filter) {
      if (FieldIndex(t.field) < 0) {
        Fail("Unknown field '" + t.field + "' in a filter.");
        Close();
        return false;
      }
    }
    m_filter = filter;
  } else {
    m_source = source;
    m_isTable = false;
  }
  m_open = true;
  if (!Requery()) {
    Close();
    return false;
  }
  return true;
}

void CADORecordset::Close() {
  m_open = false;
  m_isTable = false;
  m_source.clear();
  m_columns.clear();
  m_rows.clear();
  m_pos = 0;
  m_filter.clear();
  m_orderBy.clear();
  m_adding = false;
  m_pending.clear();
}

// Loads the whole result, drops unsaved changes and goes to the first row. When the query fails it
// returns before the rows are replaced, so the earlier ones stay.
bool CADORecordset::Requery() {
  QSqlQuery q(m_db->Connection());
  q.setForwardOnly(true);
  if (m_isTable) {
    // The rowid comes first as the key by which Update and Delete find the row again; the reading
    // loop skips over it with an offset of 1.
    std::string sql = "SELECT rowid, * FROM " + Quoted(m_source);
    for (size_t i = 0; i < m_filter.size(); ++i) {
      const FilterTerm& t = m_filter[i];
      sql += i == 0 ? " WHERE " : " AND ";
      // A Like term on Name and an AtLeast term on Size give WHERE "Name" LIKE ? ESCAPE '\' AND
      // "Size" >= ?. Each term adds one marker, so binding the values in the same order matches
      // them up.
      sql += Quoted(m_columns[static_cast<size_t>(FieldIndex(t.field))]);
      switch (t.op) {
        case FilterTerm::Op::Equal:
          sql += " = ?";
          break;
        case FilterTerm::Op::AtLeast:
          sql += " >= ?";
          break;
        case FilterTerm::Op::AtMost:
          sql += " <= ?";
          break;
        case FilterTerm::Op::Like:
          sql += " LIKE ? ESCAPE '\\'";
          break;
      }
    }
    sql += m_orderBy;
    if (!q.prepare(Q(sql))) {
      Fail(S(q.lastError().text()));
      return false;
    }
    for (const FilterTerm& t : m_filter) q.addBindValue(t.value);
    if (!q.exec()) {
      Fail(S(q.lastError().text()));
      return false;
    }
  } else if (!q.exec(Q(m_source))) {
    Fail(S(q.lastError().text()));
    return false;
  }
  if (!m_isTable) {
    m_columns.clear();
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) m_columns.push_back(S(record.fieldName(i)));
  }
  const int skip = m_isTable ? 1 : 0;
  m_rows.clear();
  while (q.next()) {
    Row row;
    if (m_isTable) row.rowid = q.value(0).toLongLong();
    for (size_t i = 0; i < m_columns.size(); ++i) row.values.push_back(q.value(static_cast<int>(i) + skip));
    m_rows.push_back(std::move(row));
  }
  m_pos = 0;
  m_adding = false;
  // One slot for each column, where nullopt means untouched; a null variant is a value to be
  // written.
  m_pending.assign(m_columns.size(), std::nullopt);
  return true;
}

int CADORecordset::FieldIndex(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (Lower(m_columns[i]) == wanted) return static_cast<int>(i);
  }
  return -1;
}

long CADORecordset::GetRecordCount() const {
  // Deleted rows stay in m_rows, so the size of the vector would be too high.
  return static_cast<long>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return !r.deleted; }));
}

void CADORecordset::MoveFirst() {
  Update();
  m_pos = 0;
  while (m_pos < m_rows.size() && m_rows[m_pos].deleted) ++m_pos;
}

// Saves first, then steps over deleted rows. After AddNew, a successful Update that reads its row
// back puts the position on the new last row, so the step from there reaches the end.
void CADORecordset::MoveNext() {
  Update();
  if (m_pos < m_rows.size()) ++m_pos;
  while (m_pos < m_rows.size() && m_rows[m_pos].deleted) ++m_pos;
}

bool CADORecordset::IsEOF() const { return m_pos >= m_rows.size(); }

// Null past the end and on a deleted row. Right after Delete there is therefore no current row,
// although IsEOF stays false until the next move.
const CADORecordset::Row* CADORecordset::Current() const {
  if (!m_open || m_pos >= m_rows.size() || m_rows[m_pos].deleted) return nullptr;
  return &m_rows[m_pos];
}

// Reads the loaded row, not m_pending, so a value just set shows only after Update. On failure the
// caller's variable keeps its content; NULL gives an empty string, or 0 in the numeric versions.
bool CADORecordset::GetFieldValue(int index, std::string& value) const {
  const Row* row = Current();
  if (!row || index < 0 || index >= GetFieldCount()) return false;
  value = S(row->values[static_cast<size_t>(index)].toString());
  return true;
}

bool CADORecordset::GetFieldValue(int index, int& value) const {
  const Row* row = Current();
  if (!row || index < 0 || index >= GetFieldCount()) return false;
  value = row->values[static_cast<size_t>(index)].toInt();
  return true;
}

bool CADORecordset::GetFieldValue(int index, double& value) const {
  const Row* row = Current();
  if (!row || index < 0 || index >= GetFieldCount()) return false;
  value = row->values[static_cast<size_t>(index)].toDouble();
  return true;
}

bool CADORecordset::GetFieldValue(const std::string& name, int& value) const {
  return GetFieldValue(FieldIndex(name), value);
}

// Only notes the value; the file changes in Update. An unknown field name arrives here as index -1
// and is refused.
bool CADORecordset::SetValue(int index, const QVariant& value) {
  if (!m_open || !m_isTable || index < 0 || index >= GetFieldCount()) return false;
  if (!m_adding && !Current()) return false;
  m_pending[static_cast<size_t>(index)] = value;
  return true;
}

bool CADORecordset::SetFieldValue(int index, const std::string& value) { return SetValue(index, Q(value)); }
bool CADORecordset::SetFieldValue(int index, int value) { return SetValue(index, value); }
bool CADORecordset::SetFieldValue(int index, double value) { return SetValue(index, value); }
bool CADORecordset::SetFieldValue(const std::string& name, const std::string& value) {
  return SetValue(FieldIndex(name), Q(value));
}

bool CADORecordset::AddNew() {
  if (!m_open || !m_isTable) return false;
  // Writes out a pending edit or an earlier new row, whose values the reset below would otherwise
  // discard.
  Update();
  m_adding = true;
  m_pending.assign(m_columns.size(), std::nullopt);
  return true;
}

// Writes only the fields that were set, as an INSERT after AddNew and else as an UPDATE of the
// current row by its rowid. With nothing set and no new row it succeeds without touching the file.
bool CADORecordset::Update() {
  if (!m_open || !m_isTable) return false;
  std::vector<size_t> changed;
  for (size_t i = 0; i < m_pending.size(); ++i) {
    if (m_pending[i]) changed.push_back(i);
  }
  if (!m_adding && changed.empty()) return true;
  QSqlDatabase db = m_db->Connection();
  QSqlQuery q(db);
  std::string sql;
  if (m_adding) {
    // A new row with no field set is still inserted, filled by the table's defaults.
    if (changed.empty()) {
      sql = "INSERT INTO " + Quoted(m_source) + " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t i : changed) {
        names += (names.empty() ? "" : ", ") + Quoted(m_columns[i]);
        marks += marks.empty() ? "?" : ", ?";
      }
      sql = "INSERT INTO " + Quoted(m_source) + " (" + names + ") VALUES (" + marks + ")";
    }
  } else {
    const Row* row = Current();
    if (!row) {
      m_pending.assign(m_columns.size(), std::nullopt);
      return false;
    }
    std::string sets;
    for (size_t i : changed) sets += (sets.empty() ? "" : ", ") + Quoted(m_columns[i]) + " = ?";
    sql = "UPDATE " + Quoted(m_source) + " SET " + sets + " WHERE rowid = ?";
  }
  q.prepare(Q(sql));
  for (size_t i : changed) q.addBindValue(*m_pending[i]);
  if (!m_adding) q.addBindValue(static_cast<qlonglong>(*m_rows[m_pos].rowid));
  // The state is reset before the statement runs, so a failed write is not tried again by the next
  // move. The copy of the flag is needed for the steps after it.
  const bool adding = m_adding;
  m_adding = false;
  m_pending.assign(m_columns.size(), std::nullopt);
  if (!q.exec()) {
    Fail(S(q.lastError().text()));
    return false;
  }
  // Read the written row back, so that defaults and conversions show as the file holds them.
  const qlonglong rowid = adding ? q.lastInsertId().toLongLong() : static_cast<qlonglong>(*m_rows[m_pos].rowid);
  QSqlQuery back(db);
  back.prepare(Q("SELECT * FROM " + Quoted(m_source) + " WHERE rowid = ?"));
  back.addBindValue(rowid);
  // The write has already succeeded, so a failed read-back still returns true and leaves the
  // loaded rows as they were.
  if (!back.exec() || !back.next()) return true;
  Row row;
  row.rowid = rowid;
  for (size_t i = 0; i < m_columns.size(); ++i) row.values.push_back(back.value(static_cast<int>(i)));
  if (adding) {
    // The new row goes to the end, whatever the filter and the sort order say, until the next
    // Requery.
    m_rows.push_back(std::move(row));
    m_pos = m_rows.size() - 1;
  } else {
    m_rows[m_pos] = std::move(row);
  }
  return true;
}

bool CADORecordset::Delete() {
  if (!m_open || !m_isTable) return false;
  // Nothing of a new row is in the file yet, so deleting it just drops the pending values.
  if (m_adding) {
    m_adding = false;
    m_pending.assign(m_columns.size(), std::nullopt);
    return true;
  }
  const Row* row = Current();
  if (!row) return false;
  QSqlQuery q(m_db->Connection());
  q.prepare(Q("DELETE FROM " + Quoted(m_source) + " WHERE rowid = ?"));
  q.addBindValue(static_cast<qlonglong>(*row->rowid));
  if (!q.exec()) {
    Fail(S(q.lastError().text()));
    return false;
  }
  // Marking instead of erasing keeps the position valid: MoveNext goes on to the row after this
  // one.
  m_rows[m_pos].deleted = true;
  m_pending.assign(m_columns.size(), std::nullopt);
  return true;
}

bool CADORecordset::SetFilter(const Filter& filter) {
  if (!m_open || !m_isTable) return false;
  // All terms are checked before anything changes, so an unknown field leaves the filter, the rows
  // and the pending values alone.
  for (const FilterTerm& t : filter) {
    if (FieldIndex(t.field) < 0) {
      Fail("Unknown field '" + t.field + "' in a filter.");
      return false;
    }
  }
  Update();
  m_filter = filter;
  return Requery();
}

// Turns a comma-separated list into an ORDER BY clause: "Name desc, Age" becomes ORDER BY "Name"
// DESC, "Age". Empty parts are skipped, and an empty list removes the sorting. An unknown field
// returns before the stored order is touched.
bool CADORecordset::SetSort(const std::string& sort) {
  if (!m_open || !m_isTable) return false;
  std::string clause;
  size_t start = 0;
  while (start <= sort.size()) {
    size_t end = sort.find(',', start);
    if (end == std::string::npos) end = sort.size();
    std::string part = sort.substr(start, end - start);
    start = end + 1;
    const size_t first = part.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    part = part.substr(first, part.find_last_not_of(" \t") - first + 1);
    std::string field = part, direction;
    const size_t blank = part.find_last_of(" \t");
    // The last word counts as a direction only when it is asc or desc, so field names may contain
    // blanks: "Unit price desc" sorts by Unit price, while "Unit price" is taken whole.
    if (blank != std::string::npos) {
      const std::string word = Lower(part.substr(blank + 1));
      if (word == "asc" || word == "desc") {
        direction = word == "asc" ? " ASC" : " DESC";
        field = part.substr(0, part.find_last_not_of(" \t", blank) + 1);
      }
    }
    const int index = FieldIndex(field);
    if (index < 0) {
      Fail("Unknown field '" + field + "' in a sort.");
      return false;
    }
    clause += (clause.empty() ? " ORDER BY " : ", ") + Quoted(m_columns[static_cast<size_t>(index)]) + direction;
  }
  // Requery clears the pending values, so they are written before it runs.
  Update();
  m_orderBy = clause;
  return Requery();
}

// ---- catalog and compaction ----

bool CADOXCatalog::Open(const std::string& connectionString) { return m_db.Open(connectionString); }

// Refuses an unknown table, a name that is no plain identifier, a type other than the three below,
// and a name that differs from an existing column only in case, since SQLite would take the two
// for the same column.
bool CADOXCatalog::AddColumn(const std::string& table, const std::string& name, int type, int definedSize) {
  if (!m_db.IsOpen()) return false;
  QSqlDatabase db = m_db.Connection();
  const std::string canonical = CanonicalTable(db, table);
  if (canonical.empty() || !IsIdentifier(name)) {
    m_db.SetLastError("Cannot add column '" + name + "' to table '" + table + "'.");
    return false;
  }
  for (const std::string& c : TableColumns(db, canonical)) {
    if (Lower(c) == Lower(name)) {
      m_db.SetLastError("The table '" + canonical + "' already has a column '" + name + "'.");
      return false;
    }
  }
  std::string sqlType;
  switch (type) {
    case adInteger:
      sqlType = "INTEGER";
      break;
    case adDouble:
      sqlType = "REAL";
      break;
    case adWChar:
      // A size below 1 is raised to 1. SQLite records the length in the schema but does not
      // enforce it.
      sqlType = "VARCHAR(" + std::to_string(std::max(1, definedSize)) + ")";
      break;
    default:
      m_db.SetLastError("Unsupported column type " + std::to_string(type) + ".");
      return false;
  }
  QSqlQuery q(db);
  if (!q.exec(Q("ALTER TABLE " + Quoted(canonical) + " ADD COLUMN " + Quoted(name) + " " + sqlType))) {
    m_db.SetLastError(S(q.lastError().text()));
    return false;
  }
  return true;
}

// Writes a compacted copy with VACUUM INTO and leaves the source file in place. The destination
// must not exist yet; the error text is optional and is set only on failure.
bool CJetEngine::CompactDatabase(const std::string& sourceConnection, const std::string& destinationConnection,
                                 std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const std::string destination = DataSourceOf(destinationConnection);
  std::error_code ec;
  if (destination.empty()) return fail("No destination file.");
  if (std::filesystem::exists(destination, ec)) return fail("Database '" + destination + "' already exists.");
  CADODatabase source;
  if (!source.Open(sourceConnection)) return fail(source.GetLastErrorString());
  // Declared after source, so the query is destroyed before the connection it uses is closed.
  QSqlQuery q(source.Connection());
  q.prepare(QStringLiteral("VACUUM INTO ?"));
  q.addBindValue(Q(destination));
  if (!q.exec()) {
    // Clears away a partly written copy, which would otherwise make the next try fail with
    // "already exists".
    std::filesystem::remove(destination, ec);
    return fail(S(q.lastError().text()));
  }
  return true;
}

}  // namespace kp::db
