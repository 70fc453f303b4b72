// orvane-bench render-docx IN.docx OUTDIR
//
// Lays out a .docx as the document view does and writes OUTDIR/page-1.png ... at
// 96 dpi and OUTDIR/pages.txt, each page's text with pages separated by a form
// feed (as pdftotext separates them). Prints the page count.
//
// Layout needs fonts: the driver runs these commands in a QApplication, on the
// offscreen platform unless another platform is asked for (show-docx: the screen).

#include "Driver.h"

#include "TemplateGenerators/DocumentView.h"
#include "doclayout/DocumentLayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

int runRenderDocx(const QStringList& args)
{
    if (args.size() != 2) {
        driverError(QStringLiteral("usage: orvane-bench render-docx IN.docx OUTDIR"));
        return 2;
    }
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        driverError(QStringLiteral("cannot read %1: %2").arg(args[0], in.errorString()));
        return 1;
    }
    const QByteArray bytes = in.readAll();
    if (!QDir().mkpath(args[1])) {
        driverError(QStringLiteral("cannot create %1").arg(args[1]));
        return 1;
    }
    const QDir out(args[1]);
    ooxml::EngineError error;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<const DocumentPages> pages = layoutDocx(bytes, &error);
    const qint64 ms = timer.elapsed();
    if (!pages) {
        driverError(QStringLiteral("%1: %2 (%3)")
                        .arg(args[0], QString::fromLatin1(ooxml::errorCodeName(error.code)), error.detail));
        return 1;
    }
    QByteArray text;
    for (int i = 0; i < pages->pageCount(); ++i) {
        if (i > 0)
            text += '\f';
        text += pages->pageText(i).toUtf8();
        const QString png = out.filePath(QStringLiteral("page-%1.png").arg(i + 1));
        if (!pages->renderPage(i, 96).save(png, "PNG")) {
            driverError(QStringLiteral("cannot write %1").arg(png));
            return 1;
        }
    }
    text += '\f';
    QSaveFile txt(out.filePath(QStringLiteral("pages.txt")));
    if (!txt.open(QIODevice::WriteOnly) || txt.write(text) != text.size() || !txt.commit()) {
        driverError(QStringLiteral("cannot write pages.txt"));
        return 1;
    }
    std::printf("%d\n", pages->pageCount());
    std::fprintf(stderr, "layout %lld ms\n", static_cast<long long>(ms));
    return 0;
}

} // namespace

static const DriverCommand kRenderDocx(QStringLiteral("render-docx"), QStringLiteral("IN.docx OUTDIR"),
                                       runRenderDocx);

// orvane-bench show-docx IN.docx [WIDTH HEIGHT]
//
// Opens the document view in a window of its own, for looking at it as a user
// does (under Xvfb for screenshots). Ends when the window is closed.
namespace {

int runShowDocx(const QStringList& args)
{
    if (args.isEmpty() || args.size() == 2 || args.size() > 3) {
        driverError(QStringLiteral("usage: orvane-bench show-docx IN.docx [WIDTH HEIGHT]"));
        return 2;
    }
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        driverError(QStringLiteral("cannot read %1: %2").arg(args[0], in.errorString()));
        return 1;
    }
    DocumentView view;
    view.setWindowTitle(QFileInfo(args[0]).fileName());
    view.resize(args.size() == 3 ? args[1].toInt() : 700, args.size() == 3 ? args[2].toInt() : 850);
    view.show();
    QObject::connect(&view, &DocumentView::documentShown, [](int pages) {
        std::printf("%d\n", pages);
        std::fflush(stdout);
    });
    view.setDocument(in.readAll());
    return QApplication::exec();
}

} // namespace

static const DriverCommand kShowDocx(QStringLiteral("show-docx"), QStringLiteral("IN.docx [WIDTH HEIGHT]"),
                                     runShowDocx);
