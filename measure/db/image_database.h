#pragma once
// The image database: stored analysis documents with their caption, date, author, description and
// measurement results, in one database file plus an image folder.
//
// Tables, by field position:
//   tblImageList: 0 ID, 1 Caption, 2 Date ("%Y-%m-%d %H:%M:%S" text), 3 Author, 4 Description,
//                 5 Path (image folder + caption + ".df")
//   tblParamList: 0 ID, 1 Caption, 2 Command, 3 paramID, 4 Value, 5 Unit (added to older files by
//                 UpgradeParamTable)
// A caption is the key of a record and the base name of its document file; one row per caption.
//
// Safety rules kept by every operation:
// - A record is written in one transaction together with its result rows. Its document file is
//   copied beside the final name first; the transaction also notes the pending rename in
//   tblPendingFile, and the rename follows the commit. Open finishes a noted rename and drops
//   copies of stores that never committed, so a process that dies at any point leaves the whole
//   record or none of it, and its file matches the row.
// - A delete moves the file aside before its commit (a file that cannot be moved keeps its row);
//   Open puts a file set aside by an uncommitted delete back.
// - A stored path is used (read, overwritten, deleted) only when it lies inside the image folder.
// - After a failed reopen the database reports itself closed; nothing touches closed recordsets.
// - Storing a new record costs one disk sync, of its document's copy; its commit goes to the
//   engine's log, which is synced before the engine copies it into the file. A process killed at
//   any point leaves every committed record whole and no part of an uncommitted one. A machine
//   that loses power keeps the file sound and every record whole, but may lose the records
//   stored in its last moments (their document files may stay behind, unlisted). Commits that
//   replace or remove a file are synced before the file step. Notes of finished renames are
//   dropped in batches after a sync of the folder.
// - Several processes may store into one database at once; leftovers are cleaned up only by an
//   opener that finds no other process holding the image folder, and the folder is looked through
//   only when a process that had the database open died (opening costs the same however many
//   records the folder holds).
//
// Not thread-safe; the object and its connection belong to the thread that opened it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "measure/model/measure_records.h"
#include "platform/db/ado.h"

namespace kp {

// One row of tblImageList.
struct ImageRecord {
  std::string caption, date, author, description, path;
  bool operator==(const ImageRecord&) const = default;
};

class CImageDatabase;

// The records of one search, in its order, read from the file a window at a time: the rows read so
// far, and where to go on reading. Whatever the window, the rows and their order are those of
// reading the search whole: the records newest first (Date descending), or as SortView ordered
// them; records of equal key in the order of their row ids, highest first when descending; records
// without a value last when descending, first when ascending.
class ImageView {
 public:
  const std::vector<ImageRecord>& Rows() const { return m_rows; }
  // Every record of the search has been read.
  bool Complete() const { return m_complete; }

 private:
  friend class CImageDatabase;
  std::vector<ImageRecord> m_rows;
  bool m_complete = true;
  // What is read: extra conditions after the view's SELECT, their values, and a test the rows
  // found must also pass (done here where the engine cannot).
  std::vector<std::string> m_conditions;
  std::vector<QVariant> m_values;
  std::function<bool(const ImageRecord&)> m_keep;
  int m_orderField = 2;  // 1 Caption .. 4 Description, as in the grid
  int m_rangeField = 0;  // a field the conditions bound through its own index, its order with it
  bool m_descending = true;
  // Where reading goes on: the phase (records with or without a value in the order field) and the
  // last record read in it.
  bool m_nullPhase = false;
  bool m_started = false;  // a record of the phase has been read
  QVariant m_lastKey;
  std::int64_t m_lastId = 0;
};

// Writes a new database file with both tables and their indexes. False (with the reason) when the
// file exists already or cannot be written; a failed creation leaves no file behind.
bool CreateImageDatabase(const std::string& path, std::string* error = nullptr);

// A caption fit to be a record key and a file's base name: a caption holding '/', '\' or ':' is
// " " (one blank), control characters and NUL are dropped, the text is cut to 200 bytes on a
// character boundary, and an empty result is " ".
std::string CleanCaption(const std::string& caption);

// The unit text of results of a parameter id ("um", "um2", "degree", " " for counts); "" for ids
// no measurement produces. Results are stored in calibrated micrometres.
std::string UnitOfParameter(std::int32_t parameter);

// Result of UpgradeParamTable: the values the callers know.
enum UpgradeResult { kUpgradeDone = 0, kUpgradeNotNeeded = 1, kUpgradeFailed = 2 };
// Adds the "Unit" column to a tblParamList that lacks it, and writes each row's unit from its
// parameter id. Runs on its own connection to the file.
int UpgradeParamTable(const std::string& databasePath);

class CImageDatabase {
 public:
  enum class Status {
    kOk,
    kClosed,         // the database is not open (never opened, or a reopen failed)
    kNotFound,       // no record of that caption
    kFileFailed,     // the document file could not be copied, renamed or deleted; rows unchanged
    kOutsideFolder,  // the stored path lies outside the image folder; it was not used
    kEngineFailed,   // the database engine refused; rows unchanged
    kTextRefused,    // a text the engine would not keep as it is (see the searches); nothing changed
    kReadOnly,       // the database is open read-only (see IsReadOnly); nothing changed
  };

  // Points at the steps of Store, so that tests can stop a store part-way.
  enum class StoreStep { kFileCopied, kOldRowsDeleted, kImageRowWritten, kParamRowWritten, kCommitted, kFileRenamed };
  using StoreObserver = std::function<void(StoreStep)>;

  CImageDatabase();
  ~CImageDatabase();
  CImageDatabase(const CImageDatabase&) = delete;
  CImageDatabase& operator=(const CImageDatabase&) = delete;

  // Opens the database file and both tables. `imageFolder` is where document files go (created
  // when missing). False when the file or either table does not open; LastError says which, in
  // the system's words when the storage failed. A failed open writes nothing.
  // Storage that refuses writes (read-only, full) opens the database read-only: searches, Fetch
  // and LoadMeasureRecords work; Store, Delete and Compact are refused with kReadOnly, and
  // nothing is tidied or upgraded.
  bool Open(const std::string& databasePath, const std::string& imageFolder);
  void Close();
  bool IsOpen() const;
  bool IsReadOnly() const { return IsOpen() && m_db->IsReadOnly(); }
  // Why it is read-only, for the user: names the file and what its storage answered.
  std::string ReadOnlyReason() const;
  // kOk when the database can be written; else kReadOnly, LastError being `refused` (what cannot be
  // done, a sentence) followed by the reason.
  Status CheckWritable(const char* refused);
  const std::string& LastError() const { return m_error; }
  const std::string& DatabasePath() const { return m_path; }
  const std::string& ImageFolder() const { return m_folder; }

  // How many records a search reads at first (see FetchMore); 0, the default, reads them all.
  // With a window, opening and searching cost the same however many records the file holds.
  void SetWindow(std::size_t rows) { m_window = rows; }
  std::size_t Window() const { return m_window; }

  // The records the current view shows, in its order. Empty when closed. Valid until the next call
  // that changes the view.
  const std::vector<ImageRecord>& Rows() const { return m_view.Rows(); }
  // The current view, handed over whole (the database's view is left empty): its holder reads on
  // with FetchMore and reorders it with SortView.
  ImageView TakeView();
  // Reads the next window of a view's records (all of them without a window): the count added,
  // -1 when closed or the engine failed.
  long FetchMore(ImageView& view);
  // Orders a view by a grid column (0 No.: the search's own order, reversed when descending;
  // 1 Caption .. 4 Description) and reads its first window again: the count read, or -1.
  long SortView(ImageView& view, int column, bool descending);
  // All records, newest first.
  Status ShowAll();
  // Searches: the view becomes the matching records, newest first, and the count read is returned
  // (all of them without a window; -1 when closed or refused). Texts are matched literally; '%',
  // '_' and '\' are no wildcards.
  // Texts are UTF-8 that the engine keeps as it is: one holding a NUL, bytes that are not UTF-8,
  // U+FFFE or U+FFFF, or starting with U+FEFF is refused (-1, the reason in LastError), as are
  // such captions (after cleaning), dates, authors and descriptions by Store, Find and
  // LoadMeasureRecords (kTextRefused). Stored texts read back byte for byte.
  // Days are "YYYY-MM-DD" and both bounds are whole days.
  long SearchDate(const std::string& fromDay, const std::string& toDay);
  long SearchAuthor(const std::string& startsWith);     // case-insensitive for ASCII letters
  long SearchDescription(const std::string& contains);  // case-insensitive for ASCII letters
  long SearchCaption(const std::string& startsWith);    // case-insensitive for ASCII letters
  // Records holding a result of `parameter` with a value in [low, high].
  long SearchParameterRange(std::int32_t parameter, double low, double high);

  // The record of a caption; kNotFound when there is none.
  Status Find(const std::string& caption, ImageRecord* record);

  // Stores a copy of `documentFile` under the record's caption (cleaned by CleanCaption) with the
  // result records. An existing record of that caption is replaced only when `replace` is set
  // (kEngineFailed otherwise, nothing changed). The record's path is set here.
  Status Store(const std::string& documentFile, const ImageRecord& record, const CMeasureRecordList& results,
               bool replace);
  // Copies the stored document of a caption to `destination`, replacing it.
  Status Fetch(const std::string& caption, const std::string& destination);
  // Appends the stored results of a caption (time 0) to the list.
  Status LoadMeasureRecords(CMeasureRecordList& list, const std::string& caption);
  // Deletes a record: its document file, its row and its result rows. When the file cannot be
  // deleted the rows stay. A path outside the image folder is left alone and the rows go.
  Status Delete(const std::string& caption);
  // Compacts the file through `compactPath` (a scratch file, replaced) and reopens it. When the
  // reopen fails the database is closed and says so.
  Status Compact(const std::string& compactPath);

  void SetStoreObserver(StoreObserver observer) { m_observer = std::move(observer); }

 private:
  bool InsideFolder(const std::string& path) const;
  // True, with kTextRefused's message naming `what`, when `text` is not UTF-8 without NUL.
  bool RefuseText(const std::string& text, const char* what);
  Status Fail(Status status, const std::string& text);
  bool OpenTables();
  // Finishes noted file steps; with `lookInFolder`, also looks through the image folder for what
  // stores and deletes that died before their commit left.
  void RecoverLeftovers(bool lookInFolder);
  bool NotePending(const std::string& scratch, const std::string& path);
  bool ForgetSettled(size_t atLeast, size_t* forgotten);
  // While it lives, commits reach the disk before they return (when `durable`).
  class DurableCommits {
   public:
    DurableCommits(CImageDatabase& db, bool durable);
    ~DurableCommits();
    void Set(bool durable);

   private:
    CImageDatabase& m_db;
  };
  long Search(const db::Filter& filter, std::function<bool(const ImageRecord&)> keep = {});
  // Makes the view the records passing `conditions` (and `keep`) and reads its first window.
  long ShowView(std::vector<std::string> conditions, std::vector<QVariant> values,
                std::function<bool(const ImageRecord&)> keep, int rangeField = 0);
  // Rows whose `field` (read into `value`) begins with `text`, as SearchAuthor and SearchCaption.
  long SearchStartsWith(const char* field, std::string ImageRecord::*value, const std::string& text);
  // Appends up to `rows` records (0: all) of the view; false, with the reason, when the engine
  // failed.
  bool ReadView(ImageView& view, std::size_t rows);
  void FindOrderIndexes();

  std::unique_ptr<db::CADODatabase> m_db;
  std::unique_ptr<db::CADORecordset> m_images;
  std::unique_ptr<db::CADORecordset> m_params;
  ImageView m_view;                 // what the last search or ShowAll found
  std::size_t m_window = 0;
  bool m_textIndex = false;         // the file has the description index
  std::string m_path, m_folder, m_error;
  StoreObserver m_observer;
  std::vector<std::string> m_settled;  // notes of file steps carried out, not yet dropped
  int m_folderFd = -1;                 // the image folder, locked shared while open
  std::string m_session;               // this open's row of tblOpenSession
  bool m_durable = false;              // commits are synced (else the log is, before each copy)
  // By order field, the index that a window's walk goes through ("": none).
  std::array<std::string, 5> m_orderIndex;
};

}  // namespace kp
