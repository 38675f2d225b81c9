#pragma once
// The database classes the image database is written against: a connection, table and query
// recordsets with a current-record cursor, a catalog that adds columns, and compaction. Here they
// run on SQLite files through Qt SQL.
//
// Semantics shared by every call:
// - Connection strings have the form "Provider=...;Data Source=<path>"; everything after
//   "Data Source=" is the file's path. A file that does not exist, or is not a database, does not
//   open (nothing is created by opening).
// - Values cross as text (UTF-8), int or double. A NULL field reads as "", 0 or 0.0.
// - Filters are structured and every value is bound as a parameter: user text never becomes SQL.
//   Field and table names are checked against the file's own names before they are used.
// - A table recordset reads the matching rows when it opens and when its filter or sort changes;
//   AddNew/Update and Delete write through at once. Moving off a record with pending field
//   changes writes them first, as the changes would be lost otherwise.
// - Every object belongs to the thread that made it (Qt SQL connections are per thread).
#include <QSqlDatabase>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kp::db {

// The path in a connection string: the text after "Data Source=" (case-insensitive key), or "".
std::string DataSourceOf(const std::string& connectionString);

class CADODatabase {
 public:
  CADODatabase();
  ~CADODatabase();
  CADODatabase(const CADODatabase&) = delete;
  CADODatabase& operator=(const CADODatabase&) = delete;

  // Opens the file named by the connection string. User and password are accepted for the
  // callers' sake; SQLite files have none. False with the reason in GetLastErrorString: the
  // system's own words when the storage failed, "Unrecognized database format" only for a file
  // that is not a database.
  bool Open(const std::string& connectionString, const std::string& user = "", const std::string& password = "");
  void Close();
  bool IsOpen() const;
  // Open, but the storage refused writes; ReadOnlyReason says what it answered.
  bool IsReadOnly() const { return IsOpen() && !m_readOnlyReason.empty(); }
  const std::string& ReadOnlyReason() const { return m_readOnlyReason; }
  const std::string& GetLastErrorString() const { return m_lastError; }
  const std::string& GetPath() const { return m_path; }

  // One transaction at a time. Rows written between BeginTrans and CommitTrans reach the file
  // together or not at all (a process that dies before the commit leaves none of them). After
  // RollbackTrans, recordsets still hold the rows they read: set their filter again.
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();

  // Runs a read-only command from the program (never from the user), with `values` bound to its
  // markers in order (a byte array as a blob), and hands every row to `row`: the texts of its
  // first `columns` fields as the file holds them (UTF-8; numbers as the engine writes them; NULL
  // as ""), valid during the call.
  // Forward only, nothing kept: the texts come straight from the engine. False, with the reason in
  // GetLastErrorString, when the command does not run; rows already handed over stay handed.
  bool ReadRows(const std::string& command, const std::vector<QVariant>& values, int columns,
                const std::function<void(const std::string_view* fields)>& row);

  // The Qt connection (valid while open); for recordsets and the catalog.
  QSqlDatabase Connection() const;
  void SetLastError(const std::string& text) { m_lastError = text; }

 private:
  std::string m_name;  // the Qt connection name, unique per object
  std::string m_path;
  std::string m_lastError;
  std::string m_readOnlyReason;
};

// One condition of a filter; a filter is the conjunction of its terms.
struct FilterTerm {
  enum class Op { Equal, AtLeast, AtMost, Like };
  std::string field;
  Op op = Op::Equal;
  QVariant value;  // for Like: a pattern made by LikeStartsWith or LikeContains
};
using Filter = std::vector<FilterTerm>;

// Like patterns that match `text` literally: '%', '_' and '\' in it are escaped. Case-insensitive
// for ASCII letters.
std::string LikeStartsWith(const std::string& text);
std::string LikeContains(const std::string& text);

class CADORecordset {
 public:
  enum OpenType { openTable, openQuery };

  explicit CADORecordset(CADODatabase* database);
  ~CADORecordset();
  CADORecordset(const CADORecordset&) = delete;
  CADORecordset& operator=(const CADORecordset&) = delete;

  // openTable: `source` is a table name, the recordset can change rows; only the rows `filter`
  // lets through are read. openQuery: `source` is a command text from the program (never from the
  // user); the rows are read-only. The cursor stands on the first record. False when the table or
  // query does not open, or the filter names a field the table does not have.
  bool Open(const std::string& source, OpenType type = openTable, const Filter& filter = {});
  void Close();
  bool IsOpen() const { return m_open; }

  int GetFieldCount() const { return static_cast<int>(m_columns.size()); }
  // Records the filter lets through, deleted ones not counted.
  long GetRecordCount() const;
  void MoveFirst();
  void MoveNext();
  bool IsEOF() const;

  // Field by position (0 = the first column) or by name. False: no current record, no such field.
  bool GetFieldValue(int index, std::string& value) const;
  bool GetFieldValue(int index, int& value) const;
  bool GetFieldValue(int index, double& value) const;
  bool GetFieldValue(const std::string& name, int& value) const;
  bool SetFieldValue(int index, const std::string& value);
  bool SetFieldValue(int index, int value);
  bool SetFieldValue(int index, double value);
  bool SetFieldValue(const std::string& name, const std::string& value);

  // Starts a new record; SetFieldValue fills it and Update writes it and makes it current.
  bool AddNew();
  // Writes the new record or the current record's changed fields. True when nothing was pending.
  bool Update();
  // Deletes the current record at once; the cursor stays on it until the next move.
  bool Delete();

  // Replaces the filter (an empty filter lets every row through) and reads the rows again. False,
  // with the rows unchanged, for a field the table does not have.
  bool SetFilter(const Filter& filter);
  bool RemoveFilter() { return SetFilter({}); }
  // "Field [ASC|DESC][, ...]"; an empty text leaves the table's own order. Reads the rows again.
  bool SetSort(const std::string& sort);

 private:
  struct Row {
    std::optional<int64_t> rowid;  // empty for query rows
    std::vector<QVariant> values;
    bool deleted = false;
  };
  bool Requery();
  int FieldIndex(const std::string& name) const;
  const Row* Current() const;
  bool SetValue(int index, const QVariant& value);
  void Fail(const std::string& what) const;

  CADODatabase* m_db;
  bool m_open = false;
  bool m_isTable = false;
  std::string m_source;
  std::vector<std::string> m_columns;
  std::vector<Row> m_rows;
  size_t m_pos = 0;
  Filter m_filter;
  std::string m_orderBy;  // checked "ORDER BY ..." clause or ""
  bool m_adding = false;
  std::vector<std::optional<QVariant>> m_pending;  // per field, while adding or editing
};

// Column types of AddColumn, with the values the database kit gives them.
enum ColumnType { adInteger = 3, adDouble = 5, adWChar = 130 };

class CADOXCatalog {
 public:
  // Connects to the file named by the connection string; false when it does not open.
  bool Open(const std::string& connectionString);
  // Appends a column to a table; false when the table is missing, the name is taken or invalid.
  bool AddColumn(const std::string& table, const std::string& name, int type, int definedSize);
  const std::string& GetLastErrorString() const { return m_db.GetLastErrorString(); }

 private:
  CADODatabase m_db;
};

class CJetEngine {
 public:
  // Writes a compacted copy of the source file to the destination file, which must not exist.
  static bool CompactDatabase(const std::string& sourceConnection, const std::string& destinationConnection,
                              std::string* error = nullptr);
};

}  // namespace kp::db
