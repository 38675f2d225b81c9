/*
 * Builds documents with their frames and views and deletes them again. Opening creates a document,
 * fills it through OnNewDocument or the file reader, then makes a frame and view; a failure in
 * filling or framing removes the document. Views and documents hold plain pointers to each other,
 * so both destructors undo the link. Closing moves the document to a second list, and the
 * destructor of its last view triggers the deletion.
 */
#include "workspace/doc/doc_template.h"

#include <algorithm>

#include "image/image_history.h"
#include "workspace/doc/child_frame.h"

namespace kp {

// ---- CDocument ----

CDocument::CDocument() = default;

// A view may outlive its document, for example when the template goes first; the null pointer
// makes ~CView return early instead of reaching into a deleted document.
CDocument::~CDocument() {
  for (CView* v : m_views) v->m_document = nullptr;
}

bool CDocument::OnNewDocument() {
  m_history.reset();
  m_modified = false;
  return true;
}

void CDocument::SaveModified() {
  if (CView* view = GetFirstView()) view->CloseView();
}

void CDocument::SetTitle(const QString& title) {
  m_title = title;
  for (CView* v : m_views) {
    if (CChildFrame* frame = v->GetParentFrame()) frame->setWindowTitle(title);
  }
}

void CDocument::SetImageHistory(std::unique_ptr<CImageHistory> history) { m_history = std::move(history); }

void CDocument::UpdateAllViews(CView* sender, Update what) {
  for (CView* v : m_views) {
    if (v != sender) v->OnUpdate(sender, what);
  }
}

// ---- CView ----

CView::CView(CDocument* document, QWidget* parent) : QWidget(parent), m_document(document) {
  if (m_document) m_document->m_views.push_back(this);
}

CView::~CView() {
  CDocument* doc = m_document;
  if (!doc) return;
  auto& views = doc->m_views;
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  // ViewGone deletes the document and with it the list that views refers to, so neither may be
  // touched after this call.
  if (views.empty() && doc->m_template) doc->m_template->ViewGone(doc);
}

CChildFrame* CView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<CChildFrame*>(w)) return frame;
  }
  return nullptr;
}

// ---- CMultiDocTemplate ----

CMultiDocTemplate::CMultiDocTemplate(int resourceId, QString extension, DocumentFactory document, ViewFactory view,
                                     FileReader reader)
    : m_resourceId(resourceId), m_extension(std::move(extension)) {
  SetFactories(std::move(document), std::move(view), std::move(reader));
}

CMultiDocTemplate::~CMultiDocTemplate() = default;

void CMultiDocTemplate::SetFactories(DocumentFactory document, ViewFactory view, FileReader reader) {
  m_makeDocument = document ? std::move(document) : [] { return std::make_unique<CDocument>(); };
  m_makeView = view ? std::move(view) : [](CDocument* doc, QWidget* parent) { return new CView(doc, parent); };
  m_reader = std::move(reader);
}

CDocument* CMultiDocTemplate::CreateNewDocument() {
  std::unique_ptr<CDocument> doc = m_makeDocument();
  if (!doc) return nullptr;
  doc->m_template = this;
  m_documents.push_back(std::move(doc));
  return m_documents.back().get();
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& path) {
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  if (path.isEmpty()) {
    if (!doc->OnNewDocument()) {
      RemoveDocument(doc);
      return nullptr;
    }
    // The counter only goes up, so a number is not reused after its window closes: the first
    // titles are Kp91 and Kp92.
    doc->SetTitle(QStringLiteral("Kp9%1").arg(++m_untitled));
  } else {
    if (!m_reader || !m_reader(*doc, path)) {
      RemoveDocument(doc);
      return nullptr;
    }
    return ShowOpenedDocument(doc);
  }
  if (!CreateAndShowFrame(doc)) {
    RemoveDocument(doc);
    return nullptr;
  }
  return doc;
}

CDocument* CMultiDocTemplate::ShowOpenedDocument(CDocument* document) {
  document->SetModifiedFlag(false);
  if (!CreateAndShowFrame(document)) {
    RemoveDocument(document);
    return nullptr;
  }
  return document;
}

CChildFrame* CMultiDocTemplate::CreateAndShowFrame(CDocument* document) {
  const QSize imageSize = m_newWindowSize ? m_newWindowSize() : QSize(800, 600);
  auto* frame = new CChildFrame(imageSize);
  CView* view = m_makeView(document, frame);
  if (!view) {
    // Only the frame is deleted here; the document stays listed until the caller removes it.
    delete frame;
    return nullptr;
  }
  frame->SetView(view);
  frame->setWindowTitle(document->GetTitle());
  view->OnInitialUpdate();
  if (m_host) {
    m_host(frame);
  } else {
    frame->show();
  }
  return frame;
}

namespace {
// Moves ownership to the caller, or returns null when the list does not hold the document.
std::unique_ptr<CDocument> Take(std::vector<std::unique_ptr<CDocument>>& list, CDocument* document) {
  auto it = std::find_if(list.begin(), list.end(),
                         [document](const std::unique_ptr<CDocument>& d) { return d.get() == document; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<CDocument> taken = std::move(*it);
  list.erase(it);
  return taken;
}
}  // namespace

void CMultiDocTemplate::RemoveDocument(CDocument* document) {
  // A document whose view is destroyed without CloseDocument is still in the open list; one closed
  // normally is in m_closing. It is deleted when doomed leaves scope, after its list entry is
  // gone.
  std::unique_ptr<CDocument> doomed = Take(m_documents, document);
  if (!doomed) doomed = Take(m_closing, document);
}

void CMultiDocTemplate::CloseDocument(CDocument* document) {
  // A second call for the same document finds nothing to move. The object must stay alive here
  // because its view still points to it.
  if (std::unique_ptr<CDocument> closing = Take(m_documents, document)) m_closing.push_back(std::move(closing));
}

void CMultiDocTemplate::ViewGone(CDocument* document) { RemoveDocument(document); }

std::vector<CDocument*> CMultiDocTemplate::GetDocuments() const {
  std::vector<CDocument*> docs;
  for (const auto& d : m_documents) docs.push_back(d.get());
  return docs;
}

}  // namespace kp
