#pragma once

// Builds small .docx packages in memory for the document model and layout tests:
// the body and the optional parts are given as XML text in the w: namespace.
//
//   DocxBuilder b;
//   b.body = "<w:p><w:r><w:t>Hi</w:t></w:r></w:p>";
//   b.styles = "<w:style w:type=\"paragraph\" w:styleId=\"A\">...</w:style>";
//   QByteArray docx = b.build();

#include "package/Zip.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct DocxBuilder {
    QByteArray body; // children of w:body
    QByteArray docDefaults; // children of w:docDefaults
    QByteArray styles; // w:style elements
    QByteArray numbering; // children of w:numbering (none: no part)
    QByteArray settings; // children of w:settings (none: no part)
    QByteArray footnotes; // w:footnote elements (none: no part)
    QByteArray endnotes; // w:endnote elements (none: no part)
    QByteArray theme; // a whole theme part (none: no part)
    // Headers and footers by relationship id: {"rIdH1", "<w:p>...</w:p>"}; ids
    // starting with rIdH are headers, rIdF footers.
    QList<QPair<QByteArray, QByteArray>> stories;
    // Images by relationship id: {"rIdImg1", bytes}, stored as word/media/<id>.png.
    QList<QPair<QByteArray, QByteArray>> images;

    static QByteArray ns()
    {
        return "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
    }

    // An inline picture run of the given size in points.
    static QByteArray picture(const QByteArray& relId, double wPt, double hPt)
    {
        return "<w:r><w:drawing><wp:inline><wp:extent cx=\"" + QByteArray::number(qint64(wPt * 12700))
            + "\" cy=\"" + QByteArray::number(qint64(hPt * 12700))
            + "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + relId
            + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }

    static QByteArray para(const QByteArray& text, const QByteArray& pPr = {}, const QByteArray& rPr = {})
    {
        return "<w:p>" + (pPr.isEmpty() ? QByteArray() : "<w:pPr>" + pPr + "</w:pPr>") + "<w:r>"
            + (rPr.isEmpty() ? QByteArray() : "<w:rPr>" + rPr + "</w:rPr>") + "<w:t xml:space=\"preserve\">"
            + text + "</w:t></w:r></w:p>";
    }

    QByteArray build() const
    {
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        ooxml::ZipWriter zip;
        QByteArray types = head
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Default Extension=\"png\" ContentType=\"image/png\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
              "</Types>";
        zip.addFile(QStringLiteral("[Content_Types].xml"), types);
        zip.addFile(
            QStringLiteral("_rels/.rels"),
            head
                + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                  "</Relationships>");
        zip.addFile(QStringLiteral("word/document.xml"),
                    head + "<w:document " + ns() + "><w:body>" + body + "</w:body></w:document>");
        const QByteArray relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        QByteArray rels = head
            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        auto addPart = [&](const QByteArray& id, const QByteArray& type, const QByteArray& target,
                           const QByteArray& xml) {
            rels += "<Relationship Id=\"" + id + "\" Type=\"" + relType + type + "\" Target=\"" + target
                + "\"/>";
            zip.addFile(QStringLiteral("word/") + QString::fromUtf8(target), xml);
        };
        addPart("rIdStyles", "styles", "styles.xml",
                head + "<w:styles " + ns() + "><w:docDefaults>" + docDefaults + "</w:docDefaults>" + styles
                    + "</w:styles>");
        if (!numbering.isEmpty())
            addPart("rIdNum", "numbering", "numbering.xml",
                    head + "<w:numbering " + ns() + ">" + numbering + "</w:numbering>");
        if (!settings.isEmpty())
            addPart("rIdSet", "settings", "settings.xml",
                    head + "<w:settings " + ns() + ">" + settings + "</w:settings>");
        if (!footnotes.isEmpty())
            addPart("rIdFn", "footnotes", "footnotes.xml",
                    head + "<w:footnotes " + ns() + ">" + footnotes + "</w:footnotes>");
        if (!endnotes.isEmpty())
            addPart("rIdEn", "endnotes", "endnotes.xml",
                    head + "<w:endnotes " + ns() + ">" + endnotes + "</w:endnotes>");
        if (!theme.isEmpty())
            addPart("rIdTheme", "theme", "theme/theme1.xml", theme);
        for (const auto& [id, xml] : stories) {
            const bool header = id.startsWith("rIdH");
            const QByteArray root = header ? "hdr" : "ftr";
            addPart(id, header ? "header" : "footer", id + ".xml",
                    head + "<w:" + root + " " + ns() + ">" + xml + "</w:" + root + ">");
        }
        for (const auto& [id, bytes] : images)
            addPart(id, "image", "media/" + id + ".png", bytes);
        rels += "</Relationships>";
        zip.addFile(QStringLiteral("word/_rels/document.xml.rels"), rels);
        QString error;
        return zip.finish(&error).value_or(QByteArray());
    }
};
