#pragma once

// Shows a .docx as pages, one under another, fit to the widget's width.
//
// Use from a page (the preview of the document generator):
//
//   auto* view = new DocumentView(this);
//   connect(view, &DocumentView::busyChanged, this, [](bool busy) { ... });
//   view->setDocument(filledDocx);   // returns at once; layout runs on a worker
//
// - setDocument(bytes) lays the document out on a worker thread. The pages shown
//   are replaced only when the new layout succeeds; a document that cannot be read
//   leaves the pages shown as they were and emits documentFailed(). While no
//   document has ever been shown, a failed one shows a short Chinese message in
//   place of pages instead.
// - A newer setDocument() makes the result of an older one that is still running
//   worthless: it is dropped when it arrives, never shown.
// - isBusy() is true, and busyChanged(true) was emitted, while a layout runs;
//   busyChanged(false) follows when the last one requested has been taken.
// - clear() drops the pages and any message and forgets layouts still running.
// - Only pages in view are painted; scrolling paints the pages it reveals.

#include "package/EngineError.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QList>

#include <memory>

class DocumentPages;

class DocumentView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DocumentView(QWidget* parent = nullptr);
    ~DocumentView() override;
    Q_DISABLE_COPY_MOVE(DocumentView)

    void setDocument(const QByteArray& docx);
    void clear();

    bool isBusy() const { return m_busy; }
    int pageCount() const;
    // The message shown in place of pages; empty while pages (or nothing) show.
    QString message() const { return m_message; }
    // Indices of the pages the viewport currently shows, top to bottom.
    QList<int> pagesInView() const;
    // Where a page stands in the scrolled content, in widget pixels.
    QRectF pageRect(int page) const;

signals:
    void busyChanged(bool busy);
    // New pages are shown.
    void documentShown(int pageCount);
    // The last document asked for could not be laid out; code says why.
    void documentFailed(ooxml::ErrorCode code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize sizeHint() const override;

private:
    struct Result {
        std::shared_ptr<const DocumentPages> pages;
        ooxml::EngineError error;
    };
    void take(quint64 generation, const Result& result);
    void setBusy(bool busy);
    void updateGeometry();
    double scale() const;

    std::shared_ptr<const DocumentPages> m_pages;
    QList<double> m_pageTops; // in unscaled layout pixels, plus gaps
    double m_contentHeight = 0; // widget pixels
    QString m_message;
    quint64 m_generation = 0;
    bool m_busy = false;
};
