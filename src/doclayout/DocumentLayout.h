#pragma once

// Lays out a document model as pages with Qt's text layout: paragraphs broken into
// lines, tables row by row, pictures, headers and footers per page, footnotes at
// the foot of the page that calls them and endnotes after the text.
//
//   ooxml::EngineError error;
//   std::shared_ptr<const DocumentPages> pages = layoutDocx(bytes, &error);
//   if (!pages) ...                              // error says why
//   for (int i = 0; i < pages->pageCount(); ++i) {
//       QImage img = pages->renderPage(i, 96);   // 96 dots per inch
//       QString text = pages->pageText(i);
//   }
//
// Layout needs a QGuiApplication (fonts) but no widgets, and runs on any thread.
// The pages it returns hold plain values only (text, fonts as descriptions,
// positions, images), so they may be painted on any thread, also after the
// thread that laid them out has ended; paint them from one thread at a time.
//
// Pages are measured in pixels at 96 dots per inch ("layout pixels"); a painter
// scaled by dpi / 96 paints them at any other resolution.

#include "docx/DocModel.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
struct DocPageData;

class DocumentPages final {
public:
    DocumentPages();
    ~DocumentPages();
    Q_DISABLE_COPY_MOVE(DocumentPages)

    int pageCount() const;
    // Size of a page in layout pixels (96 dpi).
    QSizeF pageSize(int page) const;
    // The page's text in reading order: header, body, footnotes, footer; one line
    // of text per line laid out.
    QString pageText(int page) const;
    // Paints a page with its top left corner at the painter's origin, in layout
    // pixels; the painter's transform scales it. Only what meets `clip` (layout
    // pixels; empty for everything) is painted.
    void paint(int page, QPainter* painter, const QRectF& clip = {}) const;
    // The page as an image at that resolution, on white.
    QImage renderPage(int page, double dpi) const;

private:
    friend class DocumentLayouter;
    struct DrawCache;
    QList<DocPageData*> m_pages;
    std::unique_ptr<DrawCache> m_drawCache; // text shaped on the UI thread for painting
};

// Lays out a model read before; never fails.
std::shared_ptr<const DocumentPages> layoutDocument(const ooxml::DocModel& doc);
// Reads and lays out a .docx; null with the reader's error when it cannot be read.
std::shared_ptr<const DocumentPages> layoutDocx(const QByteArray& docx, ooxml::EngineError* error);

// The installed family a document's font name is drawn with: the font itself
// when installed, else one with the same metrics, else one of the same kind
// (serif, sans, monospace; for Chinese names, Noto CJK SC).
QString substituteFontFamily(const QString& documentFont, bool eastAsian);
