#include "TemplateGenerators/DocumentView.h"

#include "doclayout/DocumentLayout.h"

#include <QFutureWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

constexpr int kMargin = 16; // around the pages, widget pixels
constexpr int kGap = 12; // between pages

QString messageFor(ooxml::ErrorCode code)
{
    switch (code) {
    case ooxml::ErrorCode::Encrypted:
        return QStringLiteral("无法预览：文档已加密");
    case ooxml::ErrorCode::ArchiveTooLarge:
        return QStringLiteral("无法预览：文档过大或已损坏");
    case ooxml::ErrorCode::BrokenXml:
    case ooxml::ErrorCode::ArchiveDamaged:
        return QStringLiteral("无法预览：文档内容已损坏");
    default:
        return QStringLiteral("无法预览：这不是有效的 Word 文档（.docx）");
    }
}

} // namespace

DocumentView::DocumentView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    viewport()->setPalette(pal);
}

DocumentView::~DocumentView() = default;

int DocumentView::pageCount() const
{
    return m_pages ? m_pages->pageCount() : 0;
}

void DocumentView::setDocument(const QByteArray& docx)
{
    const quint64 generation = ++m_generation;
    setBusy(true);
    // Parented to the view: when the view goes, a layout still running ends on
    // its own and its pages are dropped; closing never waits for it.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, generation] {
        take(generation, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([docx] {
        Result r;
        r.pages = layoutDocx(docx, &r.error);
        return r;
    }));
}

void DocumentView::clear()
{
    ++m_generation; // layouts still running are stale now
    m_pages.reset();
    m_message.clear();
    setBusy(false);
    updateGeometry();
    viewport()->update();
}

void DocumentView::take(quint64 generation, const Result& result)
{
    if (generation != m_generation)
        return; // a newer document was asked for meanwhile
    setBusy(false);
    if (!result.pages) {
        if (!m_pages)
            m_message = messageFor(result.error.code);
        viewport()->update();
        emit documentFailed(result.error.code);
        return;
    }
    m_pages = result.pages;
    m_message.clear();
    verticalScrollBar()->setValue(0);
    updateGeometry();
    viewport()->update();
    emit documentShown(m_pages->pageCount());
}

void DocumentView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

double DocumentView::scale() const
{
    if (!m_pages)
        return 1;
    double widest = 1;
    for (int i = 0; i < m_pages->pageCount(); ++i)
        widest = qMax(widest, m_pages->pageSize(i).width());
    return qMax(0.05, (viewport()->width() - 2.0 * kMargin) / widest);
}

void DocumentView::updateGeometry()
{
    m_pageTops.clear();
    m_contentHeight = 0;
    if (m_pages) {
        const double s = scale();
        double y = kMargin;
        for (int i = 0; i < m_pages->pageCount(); ++i) {
            m_pageTops.append(y);
            y += m_pages->pageSize(i).height() * s + kGap;
        }
        m_contentHeight = y - kGap + kMargin;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
}

QRectF DocumentView::pageRect(int page) const
{
    if (!m_pages || page < 0 || page >= m_pageTops.size())
        return {};
    const double s = scale();
    const QSizeF size = m_pages->pageSize(page) * s;
    const double x = (viewport()->width() - size.width()) / 2;
    return QRectF(QPointF(x, m_pageTops[page] - verticalScrollBar()->value()), size);
}

QList<int> DocumentView::pagesInView() const
{
    QList<int> out;
    const QRectF view = viewport()->rect();
    if (!m_pages)
        return out;
    // Pages stand in order: find the first one reaching into view, stop after.
    const double s = scale();
    const double top = verticalScrollBar()->value();
    int lo = 0, hi = int(m_pageTops.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_pageTops[mid] + m_pages->pageSize(mid).height() * s < top)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < m_pageTops.size(); ++i) {
        const QRectF r = pageRect(i);
        if (r.top() > view.bottom())
            break;
        if (r.intersects(view))
            out.append(i);
    }
    return out;
}

void DocumentView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    if (!m_message.isEmpty()) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.2);
        p.setFont(f);
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                   Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    if (!m_pages)
        return;
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const double s = scale();
    for (int i : pagesInView()) {
        const QRectF r = pageRect(i);
        if (!r.intersects(event->rect()))
            continue;
        p.fillRect(r.translated(2, 2), QColor(0xC8, 0xC8, 0xC8));
        p.fillRect(r, Qt::white);
        p.save();
        p.translate(r.topLeft());
        p.scale(s, s);
        // Only what the exposed part of the page needs, in page pixels.
        const QRectF exposed = QRectF(event->rect()).intersected(r).translated(-r.topLeft());
        const QRectF clip(exposed.topLeft() / s, exposed.size() / s);
        m_pages->paint(i, &p, clip);
        p.restore();
    }
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Keep the same place in the document when the width changes the scale.
    const double before = m_contentHeight > 0 ? verticalScrollBar()->value() / m_contentHeight : 0;
    updateGeometry();
    verticalScrollBar()->setValue(int(before * m_contentHeight));
}

void DocumentView::scrollContentsBy(int, int)
{
    viewport()->update();
}

QSize DocumentView::sizeHint() const
{
    return QSize(600, 800);
}
