#pragma once
// The document/view frame of the image windows: a document holds one image
// (its image history; none for the live camera window), a view shows it
// inside an MDI child frame, and the document template makes the three
// together. The application's own document and view classes derive from
// CDocument and CView and are handed to the template as factories.
//
// Ownership: the template owns its documents; a child frame owns its view;
// the main frame's MDI area owns the child frames. A document is deleted
// when the frame of its last view has closed.
//
// User-interface thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/commands.h"

namespace kp {

class CChildFrame;
class CImageHistory;
class CMultiDocTemplate;
class CView;

class CDocument : public kp::ui::CCmdTarget {
 public:
  CDocument();
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // A new document is the live document until a creator installs a history.
  virtual bool OnNewDocument();
  // Called before the frame of the document's last view closes: the first
  // view prepares for closing (CView::CloseView). Closing always proceeds.
  virtual void SaveModified();

  const QString& GetTitle() const { return m_title; }
  void SetTitle(const QString& title);
  const QString& GetPathName() const { return m_pathName; }
  void SetPathName(const QString& path) { m_pathName = path; }
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  // Null for the live document.
  CImageHistory* GetImageHistory() const { return m_history.get(); }
  void SetImageHistory(std::unique_ptr<CImageHistory> history);

  const std::vector<CView*>& GetViews() const { return m_views; }
  CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  // What an update tells the views: the document's content changed (a still
  // document becomes modified), or only what is shown around it (texts after
  // a language switch), which changes nothing of the document.
  enum class Update { kContent, kDisplay };
  // Updates every view except `sender`.
  void UpdateAllViews(CView* sender = nullptr, Update what = Update::kContent);

  CMultiDocTemplate* GetDocTemplate() const { return m_template; }

 private:
  friend class CMultiDocTemplate;
  friend class CView;
  QString m_title;
  QString m_pathName;
  bool m_modified = false;
  std::unique_ptr<CImageHistory> m_history;
  std::vector<CView*> m_views;
  CMultiDocTemplate* m_template = nullptr;
};

// Base of the views. A view registers with its document for its lifetime.
class CView : public QWidget, public kp::ui::CCmdTarget {
 public:
  explicit CView(CDocument* document, QWidget* parent = nullptr);
  ~CView() override;

  CDocument* GetDocument() const { return m_document; }
  CChildFrame* GetParentFrame() const;

  // After the frame is made and before it shows.
  virtual void OnInitialUpdate() {}
  virtual void OnUpdate(CView* sender, CDocument::Update what) { update(); }
  // Prepares the window for closing (a still image asks to save it; the live
  // window stops its capture and threads).
  virtual void CloseView() {}
  // The live view's completion of a threaded still capture: the grabbed
  // frame's width and height.
  virtual void OnStillGrabbed(int width, int height) {}

 private:
  friend class CDocument;
  CDocument* m_document;
};

// Makes documents, their frames and views, and keeps the open documents.
class CMultiDocTemplate {
 public:
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  // Makes the view of a new frame (parent: the frame).
  using ViewFactory = std::function<CView*(CDocument*, QWidget* parent)>;
  // Reads a named file into a new document; false when it holds no image.
  using FileReader = std::function<bool(CDocument&, const QString& path)>;
  // Places a new frame (the main frame adds it to its MDI area and shows it).
  using FrameHost = std::function<void(CChildFrame*)>;
  // The size of the image a new frame is sized for.
  using NewWindowSize = std::function<QSize()>;

  // Without factories a plain CDocument and CView are made; without a file
  // reader no named file opens.
  CMultiDocTemplate(int resourceId, QString extension, DocumentFactory document = {}, ViewFactory view = {},
                    FileReader reader = {});
  ~CMultiDocTemplate();
  CMultiDocTemplate(const CMultiDocTemplate&) = delete;
  CMultiDocTemplate& operator=(const CMultiDocTemplate&) = delete;

  int GetResourceId() const { return m_resourceId; }
  const QString& GetExtension() const { return m_extension; }
  void SetFactories(DocumentFactory document, ViewFactory view, FileReader reader);
  void SetFrameHost(FrameHost host) { m_host = std::move(host); }
  void SetNewWindowSize(NewWindowSize size) { m_newWindowSize = std::move(size); }

  // The new-file path (empty path: a new document, OnNewDocument) or the
  // open-file path of the framework; the new document's frame is made and
  // shown. Null when the document cannot be made or the file not read.
  CDocument* OpenDocumentFile(const QString& path);
  // A new document that is not yet shown (for creators that fill it first).
  CDocument* CreateNewDocument();
  // The one step by which a document read from a file is shown, whoever
  // opened it: it starts unmodified, and its frame is made and shown. Null
  // (the document removed) when the frame cannot be made.
  CDocument* ShowOpenedDocument(CDocument* document);
  // Makes the frame and view for `document` and shows the frame.
  CChildFrame* CreateAndShowFrame(CDocument* document);
  // Deletes a document that has no view.
  void RemoveDocument(CDocument* document);
  // The frame of the document's last view is closing: the document leaves the
  // list of open documents at once and is deleted with that view.
  void CloseDocument(CDocument* document);

  std::vector<CDocument*> GetDocuments() const;

 private:
  friend class CView;
  void ViewGone(CDocument* document);

  int m_resourceId;
  QString m_extension;
  DocumentFactory m_makeDocument;
  ViewFactory m_makeView;
  FileReader m_reader;
  FrameHost m_host;
  NewWindowSize m_newWindowSize;
  int m_untitled = 0;
  std::vector<std::unique_ptr<CDocument>> m_documents;
  std::vector<std::unique_ptr<CDocument>> m_closing;
};

}  // namespace kp
