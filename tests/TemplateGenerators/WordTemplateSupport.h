#pragma once

// Helpers of the document template generator tests: the sample archive's files,
// the registration-form template, and reading filled documents back.

#include "Wine.h"
#include "package/Zip.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QString sampleArchivePath()
{
    return QStringLiteral(ORVANE_TEST_DATA "/../../resources/files/文档模板生成_示例文件.zip");
}

// An entry of a ZIP archive; empty when absent.
inline QByteArray zipEntry(const QByteArray& zip, const QString& name)
{
    ooxml::ZipReader reader;
    QString error;
    if (!reader.open(zip, &error) || reader.indexOf(name) < 0)
        return {};
    return reader.read(reader.indexOf(name), &error).value_or(QByteArray());
}

inline QStringList zipNames(const QByteArray& zip)
{
    ooxml::ZipReader reader;
    QString error;
    if (!reader.open(zip, &error))
        return {QStringLiteral("<not a zip>")};
    QStringList names;
    for (const auto& e : reader.entries())
        names << e.name;
    return names;
}

inline QByteArray sampleFile(const QString& name)
{
    return zipEntry(readWhole(sampleArchivePath()), name);
}

// The registration form of tools/make_docx_fixtures.py.
inline QByteArray formTemplate()
{
    return readWhole(QStringLiteral(ORVANE_TEST_DATA "/docx/form.docx"));
}

inline QByteArray documentXml(const QByteArray& docx)
{
    return zipEntry(docx, QStringLiteral("word/document.xml"));
}

inline int countOf(const QByteArray& text, const QByteArray& what)
{
    return int(text.count(what));
}

// Runs Debian's python with python-docx on a document and returns what the script
// prints: one line per paragraph of the body ("P:text"), per table cell
// ("C:text", merged cells once) and per inline picture ("I:width_px x height_px
// content_type").
inline QString readWithPythonDocx(const QByteArray& docx)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.docx"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(docx) != docx.size())
        return QStringLiteral("<cannot write>");
    f.close();
    const QString script = QStringLiteral(R"(
import sys, docx, docx.table, docx.text.paragraph
d = docx.Document(sys.argv[1])
out = []
body = d.element.body
for child in body.iterchildren():
    tag = child.tag.split('}')[1]
    if tag == 'p':
        out.append('P:' + docx.text.paragraph.Paragraph(child, d).text)
    elif tag == 'tbl':
        seen = set()
        for row in docx.table.Table(child, d).rows:
            for cell in row.cells:
                if cell._tc in seen:
                    continue
                seen.add(cell._tc)
                out.append('C:' + cell.text)
for shape in d.inline_shapes:
    blip = shape._inline.graphic.graphicData.pic.blipFill.blip
    part = d.part.related_parts[blip.embed]
    out.append('I:%dx%d %s %s' % (round(shape.width / 9525), round(shape.height / 9525), part.content_type, part.partname))
print('\n'.join(out))
)");
    QProcess p;
    p.start(debianPython3(), {QStringLiteral("-c"), script, pathForUnixProgram(path)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<python failed: ") + QString::fromUtf8(p.readAllStandardError())
            + QLatin1Char('>');
    return QString::fromUtf8(p.readAllStandardOutput());
}
