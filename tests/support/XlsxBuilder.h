#pragma once

// Builds small .xlsx packages from XML snippets, so a test shows exactly the markup
// it is about.

#include "package/Zip.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct XlsxBuilder {
    struct Sheet {
        QString name;
        QByteArray body; // children of <worksheet>, e.g. "<sheetData>...</sheetData>"
        QByteArray state; // "", "hidden" or "veryHidden"
        QList<QPair<QString, QByteArray>> rels; // extra relationships: (type tail, target)
        // "worksheet", or "chartsheet" (body: children of <chartsheet>, the part
        // under xl/chartsheets/).
        QByteArray kind = "worksheet";
    };
    QList<Sheet> sheets;
    QList<QByteArray> strings; // <si> contents
    QList<QPair<int, QByteArray>> numFmts;
    QList<QByteArray> xfs{"<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"};
    QList<QByteArray> fonts{"<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"};
    QList<QByteArray> dxfs;
    QByteArray workbookExtra; // after <sheets>, e.g. <definedNames>
    QByteArray workbookPr;
    QList<QPair<QString, QByteArray>> extraParts; // name, content (content type by Default)
    QByteArray theme; // a whole theme part, when the workbook has one

    XlsxBuilder& sheet(const QString& name, const QByteArray& body, const QByteArray& state = {})
    {
        sheets.append({name, body, state, {}});
        return *this;
    }

    static QByteArray cells(const QByteArray& rowsXml) { return "<sheetData>" + rowsXml + "</sheetData>"; }

    // A theme part whose colours are the given six-digit hex values, in the
    // order the theme lists them: dk1 lt1 dk2 lt2 accent1-6 hlink folHlink.
    static QByteArray themeWith(const QList<QByteArray>& colours)
    {
        static const char* const names[12] = {"dk1",     "lt1",     "dk2",     "lt2",
                                              "accent1", "accent2", "accent3", "accent4",
                                              "accent5", "accent6", "hlink",   "folHlink"};
        QByteArray scheme;
        for (int i = 0; i < 12 && i < colours.size(); ++i) {
            const QByteArray n = names[i];
            // The first two as system colours, as spreadsheet programs write them.
            scheme += "<a:" + n + ">"
                + (i < 2 ? "<a:sysClr val=\"" + QByteArray(i == 0 ? "windowText" : "window") + "\" lastClr=\""
                           + colours[i] + "\"/>"
                         : "<a:srgbClr val=\"" + colours[i] + "\"/>")
                + "</a:" + n + ">";
        }
        return "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\"><a:themeElements>"
               "<a:clrScheme name=\"T\">"
            + scheme + "</a:clrScheme></a:themeElements></a:theme>";
    }

    QByteArray build() const
    {
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        const QByteArray ns =
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
        const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        QByteArray types = head
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Default Extension=\"png\" ContentType=\"image/png\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        QByteArray wb = head + "<workbook " + ns + ">" + workbookPr
            + "<bookViews><workbookView activeTab=\"1\" firstSheet=\"1\"/></bookViews><sheets>";
        QByteArray wbRels = head
            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rIdStyles\" Type=\""
            + relNs + "styles\" Target=\"styles.xml\"/>";
        if (!strings.isEmpty()) {
            types +=
                "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
            wbRels += "<Relationship Id=\"rIdStrings\" Type=\"" + relNs
                + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        }
        ooxml::ZipWriter w;
        QList<QPair<QString, QByteArray>> parts;
        if (!theme.isEmpty()) {
            types +=
                "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
            wbRels += "<Relationship Id=\"rIdTheme\" Type=\"" + relNs
                + "theme\" Target=\"theme/theme1.xml\"/>";
            parts.append({QStringLiteral("xl/theme/theme1.xml"), theme});
        }
        for (int i = 0; i < sheets.size(); ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            const QByteArray kind = sheets[i].kind;
            const QByteArray folder = kind == "chartsheet" ? "chartsheets" : "worksheets";
            types += "<Override PartName=\"/xl/" + folder + "/sheet" + n
                + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml." + kind
                + "+xml\"/>";
            wb += "<sheet name=\"" + sheets[i].name.toUtf8() + "\" sheetId=\"" + n + "\""
                + (sheets[i].state.isEmpty() ? QByteArray() : " state=\"" + sheets[i].state + "\"")
                + " r:id=\"rId" + n + "\"/>";
            wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relNs + kind + "\" Target=\"" + folder
                + "/sheet" + n + ".xml\"/>";
            parts.append({QStringLiteral("xl/%1/sheet%2.xml").arg(QString::fromLatin1(folder)).arg(i + 1),
                          head + "<" + kind + " " + ns + ">" + sheets[i].body + "</" + kind + ">"});
            if (!sheets[i].rels.isEmpty()) {
                QByteArray rels = head
                    + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
                int k = 1;
                for (const auto& r : sheets[i].rels)
                    rels += "<Relationship Id=\"rIdX" + QByteArray::number(k++) + "\" Type=\"" + relNs
                        + r.first.toUtf8() + "\" Target=\"" + r.second + "\"/>";
                rels += "</Relationships>";
                parts.append({QStringLiteral("xl/%1/_rels/sheet%2.xml.rels")
                                  .arg(QString::fromLatin1(folder))
                                  .arg(i + 1),
                              rels});
            }
        }
        types += "</Types>";
        wb += "</sheets>" + workbookExtra + "</workbook>";
        wbRels += "</Relationships>";
        QByteArray styles = head
            + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        if (!numFmts.isEmpty()) {
            styles += "<numFmts count=\"" + QByteArray::number(numFmts.size()) + "\">";
            for (const auto& f : numFmts)
                styles += "<numFmt numFmtId=\"" + QByteArray::number(f.first) + "\" formatCode=\"" + f.second
                    + "\"/>";
            styles += "</numFmts>";
        }
        styles += "<fonts count=\"" + QByteArray::number(fonts.size()) + "\">" + fonts.join()
            + "</fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\""
            + QByteArray::number(xfs.size()) + "\">" + xfs.join()
            + "</cellXfs>"
              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
        if (!dxfs.isEmpty())
            styles += "<dxfs count=\"" + QByteArray::number(dxfs.size()) + "\">" + dxfs.join() + "</dxfs>";
        styles += "</styleSheet>";

        w.addFile(QStringLiteral("[Content_Types].xml"), types);
        w.addFile(
            QStringLiteral("_rels/.rels"),
            head
                + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\""
                + relNs + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
        w.addFile(QStringLiteral("xl/workbook.xml"), wb);
        w.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels);
        w.addFile(QStringLiteral("xl/styles.xml"), styles);
        if (!strings.isEmpty()) {
            QByteArray sst = head
                + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
                + QByteArray::number(strings.size()) + "\" uniqueCount=\""
                + QByteArray::number(strings.size()) + "\">";
            for (const QByteArray& s : strings)
                sst += "<si>" + s + "</si>";
            sst += "</sst>";
            w.addFile(QStringLiteral("xl/sharedStrings.xml"), sst);
        }
        for (const auto& p : parts)
            w.addFile(p.first, p.second);
        for (const auto& p : extraParts)
            w.addFile(p.first, p.second);
        return *w.finish();
    }
};
