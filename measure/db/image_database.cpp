#include "measure/db/image_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <utility>

#include "platform/db/ado.h"
#include "platform/system/text.h"

namespace kp {
namespace {

namespace fs = std::filesystem;
using db::FilterTerm;
using Op = FilterTerm::Op;

constexpr char kImages[] = "tblImageList";
constexpr char kParams[] = "tblParamList";
constexpr char kStoring[] = ".storing.";
constexpr char kDeleting[] = ".deleting.";
// Scratch names end in ".tmp"; stored files always end in ".df", whatever their caption.
constexpr char kScratchEnd[] = ".tmp";
constexpr size_t kMaxCaptionBytes = 200;
// The view's fields, in ImageRecord's order.
constexpr char kViewColumns[] = "SELECT Caption, Date, Author, Description, Path FROM tblImageList";

std::atomic<unsigned> g_scratch{0};

// Notes of finished file steps are dropped in batches of this many (one folder sync each).
constexpr size_t kSettleBatch = 32;

// A scratch name no other store ever used: notes of finished stores outlive their process until
// the next batch or open, and must never match a later store's copy. The process id alone repeats
// across runs, so a random part is drawn anew in every process (a forked child included).
std::string ScratchToken() {
  static std::atomic<pid_t> owner{0};
  static std::atomic<std::uint64_t> salt{0};
  const pid_t pid = ::getpid();
  if (owner.load() != pid) {
    std::random_device device;
    salt = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    owner = pid;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d.%016llx.%u", static_cast<int>(pid), static_cast<unsigned long long>(salt.load()),
                ++g_scratch);
  return text;
}

std::string Connection(const std::string& path) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path; }

QVariant Text(const std::string& s) { return QString::fromStdString(s); }

// Texts cross to the engine as UTF-16 and are compared as C strings by its LIKE and full-text
// parsers. What would not come back as it went is refused, so that a stored text reads back byte
// for byte and a search never matches part of its text: a NUL (it ends the text early), bytes that
// are not UTF-8 (U+FFFD), U+FFFE and U+FFFF (U+FFFD on the engine's way back to UTF-16) and U+FEFF
// at the start (taken for a byte-order mark and dropped).
bool PlainText(const std::string& s) {
  if (s.find('\0') != std::string::npos || !sys::IsValidUtf8(s) || s.rfind("\xEF\xBB\xBF", 0) == 0) return false;
  return s.find("\xEF\xBF\xBE") == std::string::npos && s.find("\xEF\xBF\xBF") == std::string::npos;
}

std::string RefusedText(const char* what) {
  return std::string("The ") + what +
         " holds what the database cannot keep as it is: a NUL, bytes that are not UTF-8, U+FFFE, U+FFFF, or "
         "U+FEFF at its start.";
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Copies a file into `destination` (replaced) and returns the copy's descriptor, open, its bytes
// not yet forced to the disk; -1 with the reason, and no copy left, when that fails.
int CopyOpen(const std::string& source, const std::string& destination, std::string* error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "Cannot read '" + source + "': " + std::strerror(errno);
    return -1;
  }
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    *error = "Cannot write '" + destination + "': " + std::strerror(errno);
    ::close(in);
    return -1;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (ok) return out;
  *error = "Cannot copy '" + source + "' to '" + destination + "': " + std::strerror(errno);
  ::close(out);
  ::unlink(destination.c_str());
  return -1;
}

// Forces a copy's bytes to the disk, so that a rename after it never exposes a half-written file,
// and closes it; false with the reason, and the copy removed, when that fails.
bool SyncClose(int fd, const std::string& destination, std::string* error) {
  const bool ok = ::fsync(fd) == 0;
  if (!ok) *error = "Cannot write '" + destination + "': " + std::strerror(errno);
  ::close(fd);
  if (!ok) ::unlink(destination.c_str());
  return ok;
}

bool CopySynced(const std::string& source, const std::string& destination, std::string* error) {
  const int fd = CopyOpen(source, destination, error);
  return fd >= 0 && SyncClose(fd, destination, error);
}

// Deletes every row of the recordset's current view.
bool DeleteAll(db::CADORecordset& rs) {
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    if (!rs.Delete()) return false;
  }
  return true;
}

ImageRecord ReadImage(const db::CADORecordset& rs) {
  ImageRecord r;
  rs.GetFieldValue(1, r.caption);
  rs.GetFieldValue(2, r.date);
  rs.GetFieldValue(3, r.author);
  rs.GetFieldValue(4, r.description);
  rs.GetFieldValue(5, r.path);
  return r;
}

// Starts-with texts up to this many bytes go to the engine whole as Like patterns (escaping at most
// doubles them; the engine takes patterns up to 50,000 bytes).
constexpr size_t kLikeTextBytes = 16384;

// The grid's order fields, by column (1 Caption .. 4 Description).
constexpr const char* kOrderFields[] = {"", "Caption", "Date", "Author", "Description"};

int OrderFieldOf(const std::string& field) {
  for (int i = 1; i < 5; ++i) {
    if (field == kOrderFields[i]) return i;
  }
  return 0;
}

// A key of the order field as the file holds it (its typeof), so that it binds back as the same
// value.
QVariant StoredKey(std::string_view type, std::string_view key) {
  if (type == "integer") return static_cast<qlonglong>(std::strtoll(std::string(key).c_str(), nullptr, 10));
  if (type == "real") return std::strtod(std::string(key).c_str(), nullptr);
  if (type == "blob") return QByteArray(key.data(), static_cast<qsizetype>(key.size()));
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

std::string Where(const std::vector<std::string>& conditions) {
  std::string sql;
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  return sql;
}

// A full-text query for the rows whose description may hold `text` (three characters or more):
// at most kTrigramTerms of its trigrams, spread over it, all required. However long the text, the
// index answers it by reading that many lists; a phrase of every trigram of a pasted page made the
// engine's work and memory grow with the square of the text.
constexpr qsizetype kTrigramTerms = 16;

QString TrigramQuery(const QList<uint>& text) {
  const qsizetype last = text.size() - 3;  // the start of the last trigram
  const qsizetype terms = std::min(kTrigramTerms, last + 1);
  QStringList picked;
  for (qsizetype i = 0; i < terms; ++i) {
    const qsizetype at = terms == 1 ? 0 : i * last / (terms - 1);
    QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + at), 3);
    trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));  // each term is a literal string
    trigram = QLatin1Char('"') + trigram + QLatin1Char('"');
    if (!picked.contains(trigram)) picked << trigram;
  }
  return picked.join(QStringLiteral(" AND "));
}

// Renames (Path set) and removals (Path empty) of scratch files decided by a committed transaction
// and not yet carried out.
constexpr char kPendingTable[] = "CREATE TABLE IF NOT EXISTS tblPendingFile (Scratch TEXT NOT NULL, Path TEXT)";

// One row for each process that has the database open for writing, while it has. A row left by a
// process that died tells the next opener to look through the image folder for the scratch files
// it may have left; without one the folder, which holds every record's file, is not read.
constexpr char kSessionTable[] = "CREATE TABLE IF NOT EXISTS tblOpenSession (Token TEXT NOT NULL)";

// Substrings of descriptions are found through a trigram index, kept by triggers in the same
// transactions as the rows.
const char* const kTextIndex[] = {
    "CREATE VIRTUAL TABLE tblImageText USING fts5(Description, content='tblImageList', content_rowid='ID', "
    "tokenize='trigram')",
    "CREATE TRIGGER trImageTextInsert AFTER INSERT ON tblImageList BEGIN "
    "INSERT INTO tblImageText (rowid, Description) VALUES (new.ID, new.Description); END",
    "CREATE TRIGGER trImageTextDelete AFTER DELETE ON tblImageList BEGIN "
    "INSERT INTO tblImageText (tblImageText, rowid, Description) VALUES ('delete', old.ID, old.Description); END",
    "CREATE TRIGGER trImageTextUpdate AFTER UPDATE ON tblImageList BEGIN "
    "INSERT INTO tblImageText (tblImageText, rowid, Description) VALUES ('delete', old.ID, old.Description); "
    "INSERT INTO tblImageText (rowid, Description) VALUES (new.ID, new.Description); END",
    "INSERT INTO tblImageText (tblImageText) VALUES ('rebuild')",
};

bool HasTable(QSqlDatabase db, const char* name) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"));
  q.addBindValue(QString::fromLatin1(name));
  return q.exec() && q.next();
}

// `table` is one of this file's own names.
bool HasRows(QSqlDatabase db, const char* table) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))) && q.next();
}

bool HasTextIndex(QSqlDatabase db) { return HasTable(db, "tblImageText"); }

// Adds the description index to a file that lacks it; false when the engine cannot (the
// description search then reads every row).
bool EnsureTextIndex(QSqlDatabase db) {
  if (HasTextIndex(db)) return true;
  QSqlQuery q(db);
  if (!db.transaction()) return false;
  for (const char* statement : kTextIndex) {
    if (!q.exec(QString::fromLatin1(statement))) {
      db.rollback();
      return false;
    }
  }
  return db.commit();
}

const char* const kSchema[] = {
    "CREATE TABLE tblImageList (ID INTEGER PRIMARY KEY AUTOINCREMENT, Caption TEXT NOT NULL, Date TEXT, "
    "Author TEXT, Description TEXT, Path TEXT)",
    "CREATE TABLE tblParamList (ID INTEGER PRIMARY KEY AUTOINCREMENT, Caption TEXT NOT NULL, Command INTEGER, "
    "paramID INTEGER, Value REAL, Unit VARCHAR(20))",
    // Equality on the caption is exact; the prefix searches are case-insensitive and need the
    // NOCASE copies to run from an index.
    "CREATE INDEX ixImageCaption ON tblImageList (Caption)",
    "CREATE INDEX ixImageCaptionNoCase ON tblImageList (Caption COLLATE NOCASE)",
    "CREATE INDEX ixImageDate ON tblImageList (Date)",
    "CREATE INDEX ixImageAuthor ON tblImageList (Author COLLATE NOCASE)",
    "CREATE INDEX ixParamCaption ON tblParamList (Caption)",
    "CREATE INDEX ixParamValue ON tblParamList (paramID, Value)",
    kPendingTable,
    kSessionTable,
};

}  // namespace

bool CreateImageDatabase(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return fail("Database '" + path + "' already exists.");
  if (const fs::path parent = fs::path(path).parent_path(); !parent.empty()) fs::create_directories(parent, ec);
  // Built under a scratch name and renamed, so a failure leaves no half-made database.
  const std::string scratch = path + ".new" + std::to_string(::getpid());
  fs::remove(scratch, ec);
  const QString name = QStringLiteral("kp-create-%1").arg(++g_scratch);
  std::string problem;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QString::fromStdString(scratch));
    if (!db.open()) {
      problem = db.lastError().text().toStdString();
    } else {
      QSqlQuery q(db);
      for (const char* statement : kSchema) {
        if (!q.exec(QString::fromLatin1(statement))) {
          problem = q.lastError().text().toStdString();
          break;
        }
      }
      if (problem.empty()) EnsureTextIndex(db);
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  if (problem.empty()) {
    fs::rename(scratch, path, ec);
    if (ec) problem = "Cannot write '" + path + "': " + ec.message();
  }
  if (!problem.empty()) {
    fs::remove(scratch, ec);
    return fail(problem);
  }
  return true;
}

std::string CleanCaption(const std::string& caption) {
  if (caption.find_first_of("/\\:") != std::string::npos) return " ";
  std::string out;
  for (char c : caption) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    out += c;
  }
  if (out.size() > kMaxCaptionBytes) {
    size_t cut = kMaxCaptionBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    out.resize(cut);
  }
  return out.empty() ? " " : out;
}

std::string UnitOfParameter(std::int32_t parameter) {
  switch (parameter) {
    case kParameterNumber:
      return " ";
    case kParameterAngle:
      return "degree";
    case kParameterArea:
      return "um2";
    case kParameterLengthTotal:
    case kParameterLengthAverage:
    case kParameterRadius:
    case kParameterPerimeter:
    case kParameterDistance:
    case kParameterDiameter:
      return "um";
    default:
      return "";
  }
}

int UpgradeParamTable(const std::string& databasePath) {
  const std::string connection = Connection(databasePath);
  {
    db::CADODatabase database;
    if (database.Open(connection)) {
      db::CADORecordset query(&database);
      // The columns without the rows.
      if (query.Open("SELECT * FROM tblParamList LIMIT 0", db::CADORecordset::openQuery) &&
          query.GetFieldCount() > 5) {
        return kUpgradeNotNeeded;
      }
    }
  }
  {
    db::CADOXCatalog catalog;
    if (!catalog.Open(connection) || !catalog.AddColumn(kParams, "Unit", db::adWChar, 20)) return kUpgradeFailed;
  }
  db::CADODatabase database;
  if (!database.Open(connection)) return kUpgradeFailed;
  db::CADORecordset rs(&database);
  if (!rs.Open(kParams)) return kUpgradeFailed;
  // Each row gets the unit its own parameter was measured in.
  if (!database.BeginTrans()) return kUpgradeFailed;
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    int parameter = 0;
    rs.GetFieldValue("paramID", parameter);
    if (!rs.SetFieldValue("Unit", UnitOfParameter(parameter)) || !rs.Update()) {
      database.RollbackTrans();
      return kUpgradeFailed;
    }
  }
  return database.CommitTrans() ? kUpgradeDone : kUpgradeFailed;
}

// ---- CImageDatabase ----

CImageDatabase::CImageDatabase() = default;
CImageDatabase::~CImageDatabase() { Close(); }

CImageDatabase::Status CImageDatabase::Fail(Status status, const std::string& text) {
  m_error = text;
  return status;
}

std::string CImageDatabase::ReadOnlyReason() const {
  if (!IsReadOnly()) return {};
  return "The database '" + m_path + "' is open read-only, as its storage cannot be written (" +
         m_db->ReadOnlyReason() + ").";
}

CImageDatabase::Status CImageDatabase::CheckWritable(const char* refused) {
  if (!IsReadOnly()) return Status::kOk;
  return Fail(Status::kReadOnly, std::string(refused) + ". " + ReadOnlyReason());
}

bool CImageDatabase::IsOpen() const { return m_db && m_db->IsOpen() && m_images && m_params; }

void CImageDatabase::Close() {
  if (IsOpen() && !m_session.empty()) {
    QSqlQuery q(m_db->Connection());
    q.prepare(QStringLiteral("DELETE FROM tblOpenSession WHERE Token = ?"));
    q.addBindValue(Text(m_session));
    q.exec();
  }
  m_session.clear();
  if (IsOpen() && !m_settled.empty() && m_db->BeginTrans()) {
    size_t forgotten = 0;
    if (ForgetSettled(1, &forgotten) && m_db->CommitTrans()) {
      m_settled.clear();
    } else {
      m_db->RollbackTrans();
    }
  }
  m_settled.clear();
  if (m_folderFd >= 0) ::close(m_folderFd);  // lets go of the folder's lock
  m_folderFd = -1;
  m_params.reset();
  m_images.reset();
  m_db.reset();
  m_view = {};
}

bool CImageDatabase::Open(const std::string& databasePath, const std::string& imageFolder) {
  Close();
  m_error.clear();
  m_path = databasePath;
  m_folder = WithSlash(imageFolder);
  m_db = std::make_unique<db::CADODatabase>();
  if (!m_db->Open(Connection(databasePath))) {
    m_error = m_db->GetLastErrorString();
    Close();
    return false;
  }
  // The tables are checked before anything is written: a file that is no image database stays as
  // it was (an empty file is not made into a database).
  if (!OpenTables()) {
    Close();
    return false;
  }
  FindOrderIndexes();
  if (m_db->IsReadOnly()) {
    // Nothing is written, and no leftovers are tidied: the rows are shown as they are.
    m_textIndex = HasTextIndex(m_db->Connection());
    ShowAll();
    return true;
  }
  std::error_code ec;
  if (!m_folder.empty()) fs::create_directories(m_folder, ec);
  {
    // Commits append to a log (the file keeps this mode) that is synced before the engine copies
    // it into the file. A commit that only adds rows is not synced itself: a killed process loses
    // none, a power loss at most the last ones, and the document copy was synced before it.
    // Commits after which a file is replaced or removed are synced (DurableCommits).
    QSqlQuery q(m_db->Connection());
    q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // A store adds some 35 pages to the log; copying it into the file costs two syncs, so it is
    // copied every 16 MB (about 100 stores) rather than every 4 MB.
    q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 4000"));
    m_durable = false;
  }
  // A file made before the session table may hold leftovers of any earlier process.
  const bool sessionsKnown = HasTable(m_db->Connection(), "tblOpenSession");
  for (const char* table : {kPendingTable, kSessionTable}) {
    QSqlQuery q(m_db->Connection());
    if (!q.exec(QString::fromLatin1(table))) {
      m_error = "The database cannot be written: " + q.lastError().text().toStdString();
      Close();
      return false;
    }
  }
  m_textIndex = EnsureTextIndex(m_db->Connection());
  // Every open database holds a shared lock on its image folder. Only an opener that finds no
  // other holder tidies up: the scratch files and notes it finds then belong to stores and deletes
  // that died, never to one running in another process.
  m_folderFd = m_folder.empty() ? -1 : ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool alone = m_folderFd < 0 || ::flock(m_folderFd, LOCK_EX | LOCK_NB) == 0;
  if (alone) RecoverLeftovers(!sessionsKnown || HasRows(m_db->Connection(), "tblOpenSession"));
  {
    // Synced: a delete that dies after this open, before its commit, leaves a file set aside that
    // only this row makes the next opener look for.
    DurableCommits durable(*this, true);
    QSqlQuery q(m_db->Connection());
    q.prepare(QStringLiteral("INSERT INTO tblOpenSession (Token) VALUES (?)"));
    const std::string token = ScratchToken();
    q.addBindValue(Text(token));
    if (q.exec()) m_session = token;
  }
  if (m_folderFd >= 0) ::flock(m_folderFd, LOCK_SH);
  ShowAll();
  return true;
}

bool CImageDatabase::OpenTables() {
  m_images = std::make_unique<db::CADORecordset>(m_db.get());
  m_params = std::make_unique<db::CADORecordset>(m_db.get());
  struct Table {
    db::CADORecordset* rs;
    const char* name;
    int fields;
  };
  for (const Table& t : {Table{m_images.get(), kImages, 6}, Table{m_params.get(), kParams, 5}}) {
    db::CADORecordset* rs = t.rs;
    const char* table = t.name;
    // A table that did not open would leave every later operation without rows to work on. No
    // row is read here: Find and the searches read what they need.
    if (!rs->Open(table, db::CADORecordset::openTable, {{"Caption", Op::Equal, QVariant()}}) ||
        rs->GetFieldCount() < t.fields) {
      m_error = "The table '" + std::string(table) + "' did not open: " + m_db->GetLastErrorString();
      return false;
    }
  }
  return m_images->SetSort("Date DESC");
}

// An index serves an order field's walks when it orders the whole table by that field alone, in
// the field's own (binary) order, the rowid after it. Files made before an index came go without.
void CImageDatabase::FindOrderIndexes() {
  m_orderIndex = {};
  QSqlQuery q(m_db->Connection());
  q.prepare(QStringLiteral(
      "SELECT 1 FROM pragma_index_list('tblImageList') AS l, pragma_index_xinfo(l.name) AS x WHERE l.name = ? "
      "AND l.partial = 0 AND x.key = 1 GROUP BY l.name HAVING count(*) = 1 AND max(x.name) = ? "
      "AND max(x.coll) = 'BINARY' AND max(x.desc) = 0"));
  for (const auto& [field, index] : {std::pair{1, "ixImageCaption"}, std::pair{2, "ixImageDate"}}) {
    q.addBindValue(QString::fromLatin1(index));
    q.addBindValue(QString::fromLatin1(kOrderFields[field]));
    if (q.exec() && q.next()) m_orderIndex[static_cast<size_t>(field)] = index;
  }
}

bool CImageDatabase::NotePending(const std::string& scratch, const std::string& path) {
  QSqlQuery q(m_db->Connection());
  q.prepare(QStringLiteral("INSERT INTO tblPendingFile (Scratch, Path) VALUES (?, ?)"));
  q.addBindValue(Text(scratch));
  q.addBindValue(Text(path));
  if (q.exec()) return true;
  m_db->SetLastError(q.lastError().text().toStdString());
  return false;
}

CImageDatabase::DurableCommits::DurableCommits(CImageDatabase& db, bool durable) : m_db(db) { Set(durable); }
CImageDatabase::DurableCommits::~DurableCommits() { Set(false); }

// The engine takes the level only between transactions.
void CImageDatabase::DurableCommits::Set(bool durable) {
  if (m_db.m_durable == durable || !m_db.IsOpen()) return;
  QSqlQuery q(m_db.m_db->Connection());
  if (q.exec(durable ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = NORMAL"))) {
    m_db.m_durable = durable;
  }
}

// Inside the caller's transaction, drops the notes of file steps already carried out once there
// are `atLeast` of them; `forgotten` is how many, to be let go of when the transaction commits.
// The folder is synced first, so that no note goes before its rename or removal is on the disk.
bool CImageDatabase::ForgetSettled(size_t atLeast, size_t* forgotten) {
  *forgotten = 0;
  if (m_settled.empty() || m_settled.size() < atLeast) return true;
  if (m_folderFd >= 0) ::fsync(m_folderFd);
  QSqlQuery q(m_db->Connection());
  q.prepare(QStringLiteral("DELETE FROM tblPendingFile WHERE Scratch = ?"));
  for (const std::string& scratch : m_settled) {
    q.addBindValue(Text(scratch));
    if (!q.exec()) {
      m_db->SetLastError(q.lastError().text().toStdString());
      return false;
    }
  }
  *forgotten = m_settled.size();
  return true;
}

// Finishes the file steps of committed stores and deletes, then cleans up after ones that died
// before their commit: their copies go, and files they set aside come back.
void CImageDatabase::RecoverLeftovers(bool lookInFolder) {
  std::error_code ec;
  std::vector<std::pair<std::string, std::string>> pending;
  {
    QSqlQuery q(m_db->Connection());
    if (q.exec(QStringLiteral("SELECT Scratch, Path FROM tblPendingFile"))) {
      while (q.next()) pending.emplace_back(q.value(0).toString().toStdString(), q.value(1).toString().toStdString());
    }
  }
  for (const auto& [scratch, path] : pending) {
    if (InsideFolder(scratch) && fs::exists(scratch, ec)) {
      if (!path.empty() && InsideFolder(path)) {
        fs::rename(scratch, path, ec);
      } else {
        fs::remove(scratch, ec);
      }
    }
    m_settled.push_back(scratch);
  }
  if (!m_settled.empty() && m_db->BeginTrans()) {
    size_t forgotten = 0;
    if (ForgetSettled(1, &forgotten) && m_db->CommitTrans()) {
      m_settled.clear();
    } else {
      m_db->RollbackTrans();
    }
  }
  if (!lookInFolder) return;
  for (fs::directory_iterator it(m_folder, ec), last; !ec && it != last; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t end = std::strlen(kScratchEnd);
    if (name.size() <= end || name.compare(name.size() - end, end, kScratchEnd) != 0) continue;
    std::error_code e2;
    if (name.rfind(kStoring, 0) == 0) {
      fs::remove(it->path(), e2);
    } else if (name.rfind(kDeleting, 0) == 0 && name.size() > std::strlen(kDeleting) + end) {
      const std::string original =
          m_folder + name.substr(std::strlen(kDeleting), name.size() - std::strlen(kDeleting) - end);
      if (!fs::exists(original, e2)) {
        fs::rename(it->path(), original, e2);
      } else {
        fs::remove(it->path(), e2);
      }
    }
  }
  // Looked through: the rows of the processes that died go (none other is open).
  QSqlQuery q(m_db->Connection());
  q.exec(QStringLiteral("DELETE FROM tblOpenSession"));
}

bool CImageDatabase::InsideFolder(const std::string& path) const {
  if (path.empty() || m_folder.empty()) return false;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(path, ec);
  if (ec || !file.has_filename()) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(m_folder).parent_path(), ec);
  if (ec) return false;
  return file.parent_path() == folder;
}

CImageDatabase::Status CImageDatabase::ShowAll() {
  if (!IsOpen()) return Fail(Status::kClosed, "The database is closed.");
  return Search({}) < 0 ? Status::kEngineFailed : Status::kOk;
}

// The view's rows come straight from the engine, each text copied once; the table's recordset is
// left to the single-record work of Find, Store and Delete.
long CImageDatabase::Search(const db::Filter& filter, std::function<bool(const ImageRecord&)> keep) {
  std::vector<std::string> conditions;
  std::vector<QVariant> values;
  int ranged = 0;
  for (const FilterTerm& t : filter) {
    if (t.op != Op::Like) ranged = OrderFieldOf(t.field);  // through its own (binary) index
    // The fields are this file's own constants, never user text.
    std::string condition = t.field;
    switch (t.op) {
      case Op::Equal:
        condition += " = ?";
        break;
      case Op::AtLeast:
        condition += " >= ?";
        break;
      case Op::AtMost:
        condition += " <= ?";
        break;
      case Op::Like:
        condition += " LIKE ? ESCAPE '\\'";
        break;
    }
    conditions.push_back(std::move(condition));
    values.push_back(t.value);
  }
  return ShowView(std::move(conditions), std::move(values), std::move(keep), ranged);
}

long CImageDatabase::ShowView(std::vector<std::string> conditions, std::vector<QVariant> values,
                              std::function<bool(const ImageRecord&)> keep, int rangeField) {
  if (!IsOpen()) {
    m_view = {};
    Fail(Status::kClosed, "The database is closed.");
    return -1;
  }
  // The rows' storage is used again.
  std::vector<ImageRecord> rows = std::move(m_view.m_rows);
  rows.clear();
  m_view = {};
  m_view.m_rows = std::move(rows);
  m_view.m_conditions = std::move(conditions);
  m_view.m_values = std::move(values);
  m_view.m_keep = std::move(keep);
  m_view.m_rangeField = rangeField;
  m_view.m_complete = false;
  if (!ReadView(m_view, m_window)) {
    m_view = {};
    return -1;
  }
  return static_cast<long>(m_view.m_rows.size());
}

ImageView CImageDatabase::TakeView() { return std::exchange(m_view, ImageView{}); }

long CImageDatabase::FetchMore(ImageView& view) {
  if (!IsOpen()) {
    Fail(Status::kClosed, "The database is closed.");
    return -1;
  }
  const size_t before = view.m_rows.size();
  if (!ReadView(view, m_window)) return -1;
  return static_cast<long>(view.m_rows.size() - before);
}

long CImageDatabase::SortView(ImageView& view, int column, bool descending) {
  if (!IsOpen()) {
    Fail(Status::kClosed, "The database is closed.");
    return -1;
  }
  // The search's own order is newest first; column 0 numbers it.
  view.m_orderField = column >= 1 && column <= 4 ? column : 2;
  view.m_descending = column >= 1 && column <= 4 ? descending : !descending;
  view.m_rows.clear();
  view.m_complete = false;
  view.m_nullPhase = !view.m_descending;
  view.m_started = false;
  if (!ReadView(view, m_window)) return -1;
  return static_cast<long>(view.m_rows.size());
}

// Records are read in key order, the order field then the rowid, each window going on after the
// last record read (so a window costs the same wherever it starts). Records without a value in
// the order field are read in a phase of their own: a comparison with them is never true.
//
// A window of a search is looked for first by walking the order field's index over the records
// after the position, kWalkFirst windows' worth (the range's end found on the index alone), the
// engine testing each and handing over only those that pass: a search that many records pass
// fills its window there, however many records the file holds. A range that falls short tells how
// often records pass; another is walked when the window would fill within kWalkMost windows' worth
// in all. Else the rest is read through the search's own indexes after the range and sorted,
// which costs what the remaining matches cost. There is no walk where the search bounds the order
// field itself (its index then serves the order) or where the field has no index.
bool CImageDatabase::ReadView(ImageView& view, size_t rows) {
  // The first range is what a search that few records pass spends for nothing. A walk reads the
  // pages of every record it passes, in order; a sorted read, about one page per match: past 128
  // windows' worth the search's own index reads fewer at 200,000 records.
  static constexpr size_t kWalkFirst = 2, kWalkMost = 128;
  const int order = std::clamp(view.m_orderField, 1, 4);
  const std::string field = kOrderFields[order];
  const std::string direction = view.m_descending ? " DESC" : " ASC";
  const std::string keyOrder = " ORDER BY " + field + direction + ", rowid" + direction;
  const char* const after = view.m_descending ? " < " : " > ";
  std::string filter;  // the search's conditions, as one
  for (const std::string& c : view.m_conditions) filter += (filter.empty() ? "(" : " AND (") + c + ")";
  const std::string& index = m_orderIndex[static_cast<size_t>(order)];
  bool walk = rows != 0 && !filter.empty() && !index.empty() && view.m_rangeField != order;
  size_t span = kWalkFirst * rows;  // records of the next range walked
  size_t walked = 0, passed = 0;    // records of the ranges walked through, and those kept from them
  bool inRange = false;
  std::optional<std::pair<QVariant, std::int64_t>> rangeEnd;  // its last record; none: the phase's last
  // After the last record read in the phase, by `key` (the order field, maybe kept from its index).
  auto afterPosition = [&](const std::string& key, std::vector<std::string>& conditions,
                           std::vector<QVariant>& values) {
    if (!view.m_started) return;
    if (view.m_nullPhase) {
      conditions.push_back(std::string("rowid") + after + "?");
    } else {
      conditions.push_back("(" + key + ", rowid)" + after + "(?, ?)");
      values.push_back(view.m_lastKey);
    }
    values.push_back(static_cast<qlonglong>(view.m_lastId));
  };
  auto endPhase = [&view] {
    if (view.m_nullPhase == !view.m_descending) {
      view.m_nullPhase = view.m_descending;
      view.m_started = false;
    } else {
      view.m_complete = true;
    }
  };
  size_t kept = 0;
  while (!view.m_complete && (rows == 0 || kept < rows)) {
    if (view.m_nullPhase && !view.m_started && !filter.empty() && !index.empty()) {
      // Records without a value are mostly none: the index says so at once, where the search
      // would be read through again.
      bool none = true;
      if (!m_db->ReadRows("SELECT 1 FROM tblImageList INDEXED BY " + index + " WHERE " + field + " IS NULL LIMIT 1", {},
                          1, [&](const std::string_view*) { none = false; })) {
        Fail(Status::kEngineFailed, m_db->GetLastErrorString());
        return false;
      }
      if (none) {
        endPhase();
        continue;
      }
    }
    const bool walking = walk && !view.m_nullPhase;
    if (walking && !inRange) {
      std::vector<std::string> conditions{field + " IS NOT NULL"};
      std::vector<QVariant> values;
      afterPosition(field, conditions, values);
      values.push_back(static_cast<qlonglong>(span - 1));
      rangeEnd.reset();
      const bool ok = m_db->ReadRows(
          "SELECT " + field + ", rowid, typeof(" + field + ") FROM tblImageList INDEXED BY " + index +
              Where(conditions) + keyOrder + " LIMIT 1 OFFSET ?",
          values, 3, [&](const std::string_view* f) {
            rangeEnd.emplace(StoredKey(f[2], f[0]), std::strtoll(std::string(f[1]).c_str(), nullptr, 10));
          });
      if (!ok) {
        Fail(Status::kEngineFailed, m_db->GetLastErrorString());
        return false;
      }
      inRange = true;
    }
    // Rows that `keep` may drop are asked for in larger batches, and a sorted read costs the same
    // for more (it is not read twice); those past the window are left for the next read.
    size_t batch = rows == 0 ? 0 : rows - kept;  // 0: all
    if (rows != 0 && view.m_keep) batch = walking ? std::max<size_t>(batch, 64) : 2 * batch + 64;
    std::string sql = std::string(kViewColumns, sizeof kViewColumns - 1);
    // The order field's type, so that the key is bound back as the file holds it.
    sql.insert(sql.find(" FROM "), ", rowid, typeof(" + field + ")");
    std::vector<std::string> conditions;
    std::vector<QVariant> values;
    if (walking) {
      // Only the range's records are tested, in the index's order, until the window is full.
      sql += " INDEXED BY " + index;
      conditions.push_back(field + " IS NOT NULL");
      afterPosition(field, conditions, values);
      if (rangeEnd) {
        conditions.push_back("(" + field + ", rowid)" + (view.m_descending ? " >= " : " <= ") + "(?, ?)");
        values.push_back(rangeEnd->first);
        values.push_back(static_cast<qlonglong>(rangeEnd->second));
      }
      conditions.push_back(filter);
      values.insert(values.end(), view.m_values.begin(), view.m_values.end());
    } else {
      conditions = view.m_conditions;
      values = view.m_values;
      // A search's own conditions choose the index; its rows are then sorted. The order field's
      // index would serve the bounds below only by reading every record of the phase past them.
      const std::string key = filter.empty() ? field : "+" + field;
      conditions.push_back(key + (view.m_nullPhase ? " IS NULL" : " IS NOT NULL"));
      afterPosition(key, conditions, values);
    }
    sql += Where(conditions) + keyOrder;
    if (batch > 0) {
      sql += " LIMIT ?";
      values.push_back(static_cast<qlonglong>(batch));
    }
    size_t read = 0;
    bool left = false;  // rows past the window were returned
    const size_t keptBefore = kept;
    const bool ok = m_db->ReadRows(sql, values, 7, [&](const std::string_view* f) {
      if (rows != 0 && kept == rows) {
        left = true;
        return;
      }
      ++read;
      view.m_started = true;
      view.m_lastId = std::strtoll(std::string(f[5]).c_str(), nullptr, 10);
      view.m_lastKey = StoredKey(f[6], f[order - 1]);
      ImageRecord r{std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4])};
      if (view.m_keep && !view.m_keep(r)) return;
      view.m_rows.push_back(std::move(r));
      ++kept;
    });
    if (!ok) {
      Fail(Status::kEngineFailed, m_db->GetLastErrorString());
      return false;
    }
    const bool allRead = !left && (batch == 0 || read < batch);  // the statement had no more rows
    if (walking) {
      passed += kept - keptBefore;
      if (!allRead) continue;
      inRange = false;
      if (rangeEnd) {
        // Every record of the range has been looked at: reading goes on after its last.
        walked += span;
        view.m_started = true;
        view.m_lastKey = rangeEnd->first;
        view.m_lastId = rangeEnd->second;
        if (kept < rows) {
          const size_t expected = passed == 0 ? 0 : ((rows - kept) * walked + passed - 1) / passed;
          if (passed == 0 || walked + expected > kWalkMost * rows) {
            walk = false;
          } else {
            span = std::min(expected + expected / 2, kWalkMost * rows - walked);
          }
        }
        continue;
      }
    }
    if (allRead) endPhase();
  }
  return true;
}

long CImageDatabase::SearchDate(const std::string& fromDay, const std::string& toDay) {
  // The upper bound is the last second of its day, so records stamped during it are found.
  return Search({{"Date", Op::AtLeast, Text(fromDay)}, {"Date", Op::AtMost, Text(toDay + " 23:59:59")}});
}

bool CImageDatabase::RefuseText(const std::string& text, const char* what) {
  if (PlainText(text)) return false;
  Fail(Status::kTextRefused, RefusedText(what));
  return true;
}

long CImageDatabase::SearchStartsWith(const char* field, std::string ImageRecord::*value, const std::string& text) {
  if (RefuseText(text, "search text")) return -1;
  if (text.size() <= kLikeTextBytes) return Search({{field, Op::Like, Text(db::LikeStartsWith(text))}});
  // The engine refuses Like patterns beyond 50,000 bytes: the rows are found by the text's start,
  // and those that begin with the whole of it stay (Like's case rule: ASCII letters only).
  size_t cut = kLikeTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  auto startsWithText = [text, value](const ImageRecord& r) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const std::string& v = r.*value;
    return v.size() >= text.size() && std::equal(text.begin(), text.end(), v.begin(), [&](char a, char b) {
             return fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
           });
  };
  return Search({{field, Op::Like, Text(db::LikeStartsWith(text.substr(0, cut)))}}, startsWithText);
}

long CImageDatabase::SearchAuthor(const std::string& startsWith) {
  return SearchStartsWith("Author", &ImageRecord::author, startsWith);
}

long CImageDatabase::SearchDescription(const std::string& contains) {
  if (RefuseText(contains, "search text")) return -1;
  const QString text = QString::fromStdString(contains);
  const QList<uint> characters = text.toUcs4();
  // A trigram index serves texts of three characters and more; shorter ones read every row.
  if (!m_textIndex || characters.size() < 3) {
    return Search({{"Description", Op::Like, Text(db::LikeContains(contains))}});
  }
  // The index finds the descriptions holding the sampled trigrams; those holding the whole text
  // stay, matched with the index's own disregard of case.
  return ShowView({"ID IN (SELECT rowid FROM tblImageText WHERE tblImageText MATCH ?)"}, {TrigramQuery(characters)},
                  [text](const ImageRecord& r) {
                    return QString::fromStdString(r.description).contains(text, Qt::CaseInsensitive);
                  });
}

long CImageDatabase::SearchCaption(const std::string& startsWith) {
  return SearchStartsWith("Caption", &ImageRecord::caption, startsWith);
}

long CImageDatabase::SearchParameterRange(std::int32_t parameter, double low, double high) {
  // One query over both indexes; a filter on one table cannot name the captions of the other.
  return ShowView({"Caption IN (SELECT Caption FROM tblParamList WHERE paramID = ? AND Value >= ? AND Value <= ?)"},
                  {parameter, low, high}, {});
}

CImageDatabase::Status CImageDatabase::Find(const std::string& caption, ImageRecord* record) {
  if (!IsOpen()) return Fail(Status::kClosed, "The database is closed.");
  if (RefuseText(caption, "caption")) return Status::kTextRefused;
  if (!m_images->SetFilter({{"Caption", Op::Equal, Text(caption)}})) {
    return Fail(Status::kEngineFailed, m_db->GetLastErrorString());
  }
  m_images->MoveFirst();
  if (m_images->IsEOF()) return Status::kNotFound;
  if (record) *record = ReadImage(*m_images);
  return Status::kOk;
}

CImageDatabase::Status CImageDatabase::Store(const std::string& documentFile, const ImageRecord& record,
                                             const CMeasureRecordList& results, bool replace) {
  if (!IsOpen()) return Fail(Status::kClosed, "The database is closed.");
  if (const Status refused = CheckWritable("The record cannot be stored"); refused != Status::kOk) return refused;
  // The caption's control characters (NUL among them) go with its cleaning.
  const std::string caption = CleanCaption(record.caption);
  for (const auto& [text, what] : {std::pair{&caption, "caption"}, std::pair{&record.date, "date"},
                                   std::pair{&record.author, "author"}, std::pair{&record.description, "description"}}) {
    if (!PlainText(*text)) return Fail(Status::kTextRefused, RefusedText(what) + " Nothing was stored.");
  }
  const std::string destination = m_folder + caption + ".df";
  ImageRecord old;
  // Checked before the copy, so that a refused store writes nothing, and again inside the
  // transaction, where no other process can store the caption in between.
  auto check = [&](Status found) {
    if (found == Status::kEngineFailed) return found;
    if (found == Status::kOk && !replace) {
      return Fail(Status::kEngineFailed, "A record captioned '" + caption + "' exists already.");
    }
    if (found == Status::kOk && !old.path.empty() && old.path != destination && !InsideFolder(old.path)) {
      return Fail(Status::kOutsideFolder, "The stored file '" + old.path + "' lies outside the image folder.");
    }
    return Status::kOk;
  };
  const Status before = Find(caption, &old);
  if (const Status refused = check(before); refused != Status::kOk) return refused;

  const std::string scratch = m_folder + kStoring + ScratchToken() + kScratchEnd;
  std::string problem;
  const int copy = CopyOpen(documentFile, scratch, &problem);
  if (copy < 0) return Fail(Status::kFileFailed, problem);
  std::error_code ec;
  auto abandon = [&](Status status, const std::string& text) {
    m_db->RollbackTrans();
    fs::remove(scratch, ec);
    return Fail(status, text);
  };
  // The copy's bytes go to the disk while the rows are written; the commit waits for them. (Every
  // way out waits too: the future's end joins the sync.)
  std::string syncProblem;
  std::future<bool> synced = std::async(std::launch::async, [&] { return SyncClose(copy, scratch, &syncProblem); });
  auto notify = [&](StoreStep step) {
    if (m_observer) m_observer(step);
  };
  notify(StoreStep::kFileCopied);

  // A replacing commit is synced before its rename, or a power loss could leave the old rows with
  // the new file.
  DurableCommits durable(*this, before == Status::kOk);
  Status found;
  for (int attempt = 0;; ++attempt) {
    if (!m_db->BeginTrans()) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
    found = Find(caption, &old);
    if (const Status refused = check(found); refused != Status::kOk) return abandon(refused, m_error);
    if (found != Status::kOk || m_durable || attempt > 0) break;
    m_db->RollbackTrans();  // another process stored the caption meanwhile
    durable.Set(true);
  }
  const bool exists = found == Status::kOk;
  if (exists) {
    // Find left the caption's rows in view.
    if (!DeleteAll(*m_images)) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
    if (!m_params->SetFilter({{"Caption", Op::Equal, Text(caption)}}) || !DeleteAll(*m_params)) {
      return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
    }
    notify(StoreStep::kOldRowsDeleted);
  }
  bool ok = m_images->AddNew() && m_images->SetFieldValue(1, caption) && m_images->SetFieldValue(2, record.date) &&
            m_images->SetFieldValue(3, record.author) && m_images->SetFieldValue(4, record.description) &&
            m_images->SetFieldValue(5, destination) && m_images->Update();
  if (!ok) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
  notify(StoreStep::kImageRowWritten);
  const bool hasUnit = m_params->GetFieldCount() > 5;
  for (const MEASUREITEMINFO& r : results.Records()) {
    ok = m_params->AddNew() && m_params->SetFieldValue(1, caption) && m_params->SetFieldValue(2, r.command) &&
         m_params->SetFieldValue(3, r.parameter) && m_params->SetFieldValue(4, r.value) &&
         (!hasUnit || m_params->SetFieldValue(5, r.unit)) && m_params->Update();
    if (!ok) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
    notify(StoreStep::kParamRowWritten);
  }
  size_t forgotten = 0;
  if (!NotePending(scratch, destination) || !ForgetSettled(kSettleBatch, &forgotten)) {
    return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
  }
  if (!synced.get()) return abandon(Status::kFileFailed, syncProblem);
  if (!m_db->CommitTrans()) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
  m_settled.erase(m_settled.begin(), m_settled.begin() + static_cast<std::ptrdiff_t>(forgotten));
  notify(StoreStep::kCommitted);
  // Same folder, so the rename replaces the old file in one step; when it fails the noted rename
  // is retried at the next open.
  fs::rename(scratch, destination, ec);
  if (ec) return Fail(Status::kFileFailed, "Cannot write '" + destination + "': " + ec.message());
  notify(StoreStep::kFileRenamed);
  m_settled.push_back(scratch);
  if (exists && !old.path.empty() && old.path != destination) fs::remove(old.path, ec);
  return Status::kOk;
}

CImageDatabase::Status CImageDatabase::Fetch(const std::string& caption, const std::string& destination) {
  ImageRecord record;
  const Status found = Find(caption, &record);
  if (found != Status::kOk)
    return found == Status::kNotFound ? Fail(found, "No record captioned '" + caption + "'.") : found;
  if (!InsideFolder(record.path)) {
    return Fail(Status::kOutsideFolder, "The stored file '" + record.path + "' lies outside the image folder.");
  }
  // The destination is replaced whole or not at all.
  const std::string scratch = destination + ".part";
  std::string problem;
  if (!CopySynced(record.path, scratch, &problem)) return Fail(Status::kFileFailed, problem);
  std::error_code ec;
  fs::rename(scratch, destination, ec);
  if (ec) {
    fs::remove(scratch, ec);
    return Fail(Status::kFileFailed, "Cannot write '" + destination + "'.");
  }
  return Status::kOk;
}

CImageDatabase::Status CImageDatabase::LoadMeasureRecords(CMeasureRecordList& list, const std::string& caption) {
  if (!IsOpen()) return Fail(Status::kClosed, "The database is closed.");
  if (RefuseText(caption, "caption")) return Status::kTextRefused;
  if (!m_params->SetFilter({{"Caption", Op::Equal, Text(caption)}})) {
    return Fail(Status::kEngineFailed, m_db->GetLastErrorString());
  }
  const bool hasUnit = m_params->GetFieldCount() > 5;
  for (m_params->MoveFirst(); !m_params->IsEOF(); m_params->MoveNext()) {
    MEASUREITEMINFO r;
    int command = 0, parameter = 0;
    m_params->GetFieldValue(2, command);
    m_params->GetFieldValue(3, parameter);
    m_params->GetFieldValue(4, r.value);
    if (hasUnit) m_params->GetFieldValue(5, r.unit);
    r.command = command;
    r.parameter = parameter;
    r.time = 0;
    list.Append(r);
  }
  return Status::kOk;
}

CImageDatabase::Status CImageDatabase::Delete(const std::string& caption) {
  if (const Status refused = CheckWritable("The record cannot be deleted"); refused != Status::kOk) return refused;
  ImageRecord record;
  const Status found = Find(caption, &record);
  if (found != Status::kOk)
    return found == Status::kNotFound ? Fail(found, "No record captioned '" + caption + "'.") : found;
  const bool ours = InsideFolder(record.path);
  std::error_code ec;
  const bool hasFile = ours && fs::exists(record.path, ec);
  // The file is set aside inside the transaction: a file that cannot be moved keeps its rows, and
  // a process that dies before the commit gets it back on the next open.
  const std::string aside =
      hasFile ? m_folder + kDeleting + fs::path(record.path).filename().string() + kScratchEnd : "";
  // Synced before the file goes, or a power loss could bring the rows back without it.
  DurableCommits durable(*this, true);
  if (!m_db->BeginTrans()) return Fail(Status::kEngineFailed, m_db->GetLastErrorString());
  auto abandon = [&](Status status, const std::string& text) {
    m_db->RollbackTrans();
    return Fail(status, text);
  };
  if (!DeleteAll(*m_images)) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
  if (!m_params->SetFilter({{"Caption", Op::Equal, Text(caption)}}) || !DeleteAll(*m_params)) {
    return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
  }
  if (hasFile) {
    if (!NotePending(aside, "")) return abandon(Status::kEngineFailed, m_db->GetLastErrorString());
    fs::rename(record.path, aside, ec);
    if (ec) return abandon(Status::kFileFailed, "Cannot delete '" + record.path + "': " + ec.message());
  }
  if (!m_db->CommitTrans()) {
    const std::string why = m_db->GetLastErrorString();
    m_db->RollbackTrans();
    if (hasFile) fs::rename(aside, record.path, ec);
    return Fail(Status::kEngineFailed, why);
  }
  if (hasFile) {
    fs::remove(aside, ec);
    m_settled.push_back(aside);
  }
  if (!ours && !record.path.empty()) {
    m_error = "The stored file '" + record.path + "' lies outside the image folder; it was left alone.";
    return Status::kOutsideFolder;
  }
  return Status::kOk;
}

CImageDatabase::Status CImageDatabase::Compact(const std::string& compactPath) {
  if (!IsOpen()) return Fail(Status::kClosed, "The database is closed.");
  if (const Status refused = CheckWritable("The database cannot be compacted"); refused != Status::kOk) return refused;
  if (m_textIndex) {
    // Merges the index's segments, so entries of deleted rows go too.
    QSqlQuery q(m_db->Connection());
    q.exec(QStringLiteral("INSERT INTO tblImageText (tblImageText) VALUES ('optimize')"));
  }
  const std::string path = m_path, folder = m_folder;
  Close();
  std::error_code ec;
  fs::remove(compactPath, ec);
  std::string problem;
  const bool compacted = db::CJetEngine::CompactDatabase(Connection(path), Connection(compactPath), &problem);
  if (compacted) {
    // A rename replaces the file in one step: the old file stays whole until the new one is there.
    fs::rename(compactPath, path, ec);
    if (ec) {
      problem = "Cannot replace '" + path + "': " + ec.message();
      fs::remove(compactPath, ec);
    }
  }
  if (!Open(path, folder)) return Status::kClosed;
  if (!problem.empty()) return Fail(Status::kEngineFailed, problem);
  return Status::kOk;
}

}  // namespace kp
