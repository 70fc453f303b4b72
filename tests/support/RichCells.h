#pragma once

// In-cell pictures and dynamic-array marks of a workbook, read two ways, for the
// split and merge tests:
// - by an outside reader (tests/support/check_rich_cells.py: Debian's python3
//   following the package's own links with zipfile and ElementTree, then openpyxl
//   opening the workbook);
// - by the engine (CellPictures over the cells' value metadata and DISPIMG texts).
// Both give lines "SHEET!REF picture=MD5", "SHEET!REF wps=MD5" (MD5 of the
// picture's bytes); the outside reader adds "SHEET!REF dynamic", "media=MD5",
// "counts values=N wps=N", "problem: ..." and "openpyxl: SHEET, ...".

#include "Wine.h"
#include "xlsx/CellPicture.h"
#include "xlsx/Workbook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

inline QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Sorted lines of the outside reader; a line "error: ..." when it could not run.
inline QStringList richCellsByPython(const QByteArray& xlsx)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("book.xlsx")));
    if (!file.open(QIODevice::WriteOnly) || file.write(xlsx) != xlsx.size())
        return {QStringLiteral("error: cannot write the workbook")};
    file.close();
    QProcess python;
    python.start(debianPython3(),
                 {QStringLiteral(ORVANE_TEST_DATA "/../support/check_rich_cells.py"),
                  pathForUnixProgram(file.fileName())});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("error: the reader did not finish")};
    QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString err = QString::fromUtf8(python.readAllStandardError()).trimmed();
    if (!err.isEmpty())
        lines.append(QStringLiteral("error: ") + err);
    return lines;
}

// The picture lines of the engine's own reading, sorted as the outside reader sorts.
inline QStringList richCellsByEngine(const QByteArray& xlsx)
{
    ooxml::Workbook wb;
    ooxml::EngineError error;
    if (!wb.load(xlsx, &error))
        return {QStringLiteral("error: ") + error.detail};
    ooxml::CellPictures pictures;
    pictures.load(wb.package(), &error);
    QStringList out;
    for (int s = 0; s < wb.sheets().size(); ++s) {
        const QString sheet = wb.sheets()[s].name;
        const std::optional<QHash<qint64, int>> vm = ooxml::readCellValueMetadata(wb.package(),
                                                                                  wb.sheets()[s].part);
        if (!vm)
            return {QStringLiteral("error: the cells of %1 cannot be read").arg(sheet)};
        for (auto it = vm->cbegin(); it != vm->cend(); ++it) {
            const std::optional<QByteArray> bytes = pictures.byValueMetadata(*it);
            out << QStringLiteral("%1!%2 picture=%3")
                       .arg(sheet, ooxml::cellReference(int(it.key() >> 16), int(it.key() & 0xffff)),
                            bytes ? md5Hex(*bytes) : QStringLiteral("none"));
        }
        const std::optional<ooxml::SheetData> data = wb.readSheet(s, &error);
        if (!data)
            return {QStringLiteral("error: ") + error.detail};
        for (const ooxml::Cell& c : data->cells) {
            if (!c.value.formula.contains(QLatin1String("DISPIMG(")))
                continue;
            const std::optional<QByteArray> bytes = pictures.byText(c.value.text);
            out << QStringLiteral("%1!%2 wps=%3")
                       .arg(sheet, ooxml::cellReference(c.row, c.column),
                            bytes ? md5Hex(*bytes) : QStringLiteral("none"));
        }
    }
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return out;
}

// Lines of one kind ("picture=", "wps=", " dynamic", "media=", "problem", ...).
inline QStringList linesWith(const QStringList& lines, const QString& part)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.contains(part))
            out << l;
    return out;
}

// The lines about cells ("SHEET!REF ..."), problems left out.
inline QStringList cellLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.contains(QLatin1Char('!')) && !l.startsWith(QLatin1String("problem")))
            out << l;
    return out;
}

// Whether LibreOffice opens the workbook and makes a PDF of it; true without a
// word when LibreOffice is not installed.
inline bool libreOfficeConverts(const QByteArray& xlsx, QString* problem)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        return true;
    QTemporaryDir dir;
    QFile book(dir.filePath(QStringLiteral("book.xlsx")));
    if (!book.open(QIODevice::WriteOnly) || book.write(xlsx) != xlsx.size())
        return *problem = QStringLiteral("cannot write the workbook"), false;
    book.close();
    QProcess lo;
    lo.start(office,
             {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
              QStringLiteral("--outdir"), dir.path(), book.fileName()});
    if (!lo.waitForFinished(180000) || lo.exitCode() != 0)
        return *problem = QStringLiteral("LibreOffice failed: ")
                   + QString::fromUtf8(lo.readAllStandardError()),
               false;
    QFile pdf(dir.filePath(QStringLiteral("book.pdf")));
    if (!pdf.open(QIODevice::ReadOnly) || !pdf.read(5).startsWith("%PDF"))
        return *problem = QStringLiteral("LibreOffice wrote no PDF: ")
                   + QString::fromUtf8(lo.readAllStandardError()),
               false;
    return true;
}
