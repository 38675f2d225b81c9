#pragma once
// The data of one image window: the image history (null for the live camera
// window, and that alone tells the two apart), and the document file
// (".kpf") it is written to and read from.
//
// Document file: one archive stream, no header, in this order: the image
// part (the current image), the mark list, the annotation list, the result
// records. The last three are written and read by the section hooks below;
// until their owners install them they write nothing and read nothing.
//
// The processing commands of the image menus are this document's message
// map: each runs one undoable step on the current image and updates every
// view. They are enabled only for a still document.
//
// User-interface thread only.
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "measure/model/draw_obj_list.h"
#include "measure/model/mark_list.h"
#include "measure/model/measure_records.h"
#include "workspace/doc/doc_template.h"
#include "workspace/doc/image_source.h"

class CArchive;

namespace kp {

class CWorkspaceHost;

class CKp9Doc : public CDocument {
 public:
  // app: the settings and look-up table the processing commands read; may be
  // null (then the defaults of the settings model are used and the
  // look-up-table command is disabled).
  explicit CKp9Doc(CWorkspaceHost* app = nullptr);
  ~CKp9Doc() override;

  // One later section of the document file. `write` stores the section;
  // `read` loads it and returns false when the section is damaged (the
  // sections after it are then left unread). Either may throw
  // CArchiveException, which counts as a failed section.
  struct Section {
    std::function<void(CKp9Doc&, CArchive&)> write;
    std::function<bool(CKp9Doc&, CArchive&)> read;
  };
  enum SectionId { kMarks = 0, kAnnotations = 1, kResults = 2, kSectionCount = 3 };
  // Installs the writer and reader of a section for every document.
  static void SetSection(SectionId id, Section section);

  // Writes the document file to a temporary name beside path and renames it
  // into place. False, with any old file kept, when the document has no
  // image, the file cannot be created or a write or the rename fails.
  bool WriteFile(const QString& path) const;
  // Reads a document file into this document: the image part into a new
  // history of `slotCount` slotCount, then the marks; the annotation list; the
  // records only when the annotation list was read. False, leaving the
  // document without a history, when the file cannot be opened or its image
  // part cannot be read; a damaged later section still gives true, with
  // MeasurementsIncomplete() set and what was read before it kept.
  bool ReadFile(const QString& path, int slotCount);
  // The last ReadFile stopped at a damaged or unknown section.
  bool MeasurementsIncomplete() const { return m_measurementsIncomplete; }

  // The measurement marks and results (the mark and result sections of the
  // file). The live document's are guarded by the document lock.
  CMarkList& Marks() { return m_marks; }
  const CMarkList& Marks() const { return m_marks; }
  CMeasureRecordList& Records() { return m_records; }
  const CMeasureRecordList& Records() const { return m_records; }
  // The annotation objects (the annotation section of the file), image
  // pixels with y upward. The live document's are guarded by the document lock.
  CDrawObjList& Annotations() { return m_annotations; }
  const CDrawObjList& Annotations() const { return m_annotations; }

  // The caption under which the document came from the image database.
  const QString& DatabaseCaption() const { return m_databaseCaption; }
  void SetDatabaseCaption(const QString& caption) { m_databaseCaption = caption; }
  // The Field Group entry last shown by Show Previous / Show Next.
  int FieldPosition() const { return m_fieldPosition; }
  void SetFieldPosition(int position) { m_fieldPosition = position; }

  // Appends " *" to the title unless it already ends so, and sets the
  // modified flag; the common step after any change to a still document.
  void MarkModified();

  // The picture file this document was opened from, when the image holds
  // less than the file (cut or reduced); Save asks before writing over it.
  const std::optional<SourceReduction>& SourceReductionInfo() const { return m_sourceReduction; }
  void SetSourceReduction(std::optional<SourceReduction> reduction) { m_sourceReduction = std::move(reduction); }

 private:
  void RegisterProcessingCommands();
  // Runs one step under the wait cursor and updates the views.
  void RunStep(const std::function<void(CImageHistory&)>& step);

  CWorkspaceHost* m_app;
  QString m_databaseCaption;
  int m_fieldPosition = 0;
  CMarkList m_marks;
  CMeasureRecordList m_records;
  CDrawObjList m_annotations;
  bool m_measurementsIncomplete = false;
  std::optional<SourceReduction> m_sourceReduction;
};

// The image-window side of the document template: makes CKp9Doc and its
// view, and reads named files by extension (".kpf" documents, ".meg" and the
// picture formats).
void InstallDocumentClasses(CWorkspaceHost& app);

// Reads `path` into `doc` by its extension (lower-cased): ".kpf" as a
// document file, anything else as an image file. On success the document has
// the path and the full path as its title (the template's ShowOpenedDocument
// clears its modified flag). False (nothing
// shown, the document to be discarded) when no image was read.
bool ReadDocumentByExtension(CKp9Doc& doc, const QString& path, int slotCount);

}  // namespace kp
