// orvane-bench render-docx IN.docx OUTDIR
//
// Lays out a .docx as the document view does and writes OUTDIR/page-1.png ... at
// 96 dpi and OUTDIR/pages.txt, each page's text with pages separated by a form
// feed (as pdftotext separates them). Prints the page count.
//
// Layout needs fonts, so this command runs its own QGuiApplication on the
// offscreen platform unless another platform is asked for.

#include "Driver.h"

#include "TemplateGenerators/DocumentLayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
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
        driverError(QStringLiteral("%1: %2 (%3)").arg(args[0], QString::fromLatin1(ooxml::errorCodeName(error.code)),
                                                      error.detail));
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
