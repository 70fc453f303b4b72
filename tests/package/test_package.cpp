/*
 * Builds small workbook packages in memory, edits or damages them, and checks how Package,
 * Workbook and parseXml load, resolve, change and save them. Most inputs come from XlsxBuilder,
 * while the helpers at the top make ZIP files with hand-picked entries for cases the builder would
 * not give. The usual path is bytes into load or loadLazily, an edit through write,
 * writeCompressed or the relationship calls, then save. The result is checked by loading it into a
 * second Package, or by comparing raw ZIP entries, which shows whether untouched parts were copied
 * without being compressed again. The tests share constants and helpers but no changing state, so
 * each one stands by itself.
 */
#include "XlsxBuilder.h"

#include "package/Package.h"
#include "package/Xml.h"
#include "xlsx/Workbook.h"

#include <QtTest>

using namespace ooxml;

namespace {

// Well-formed XML with exactly depth elements on its longest path: nested(2) gives <a><a></a></a>.
// A depth of 0 gives an empty array, which is not a document.
QByteArray nested(int depth)
{
    QByteArray x;
    for (int i = 0; i < depth; ++i)
        x += "<a>";
    for (int i = 0; i < depth; ++i)
        x += "</a>";
    return x;
}

// A package whose parts and entries are given as they are, for broken files.
QByteArray rawPackage(const QList<QPair<QString, QByteArray>>& entries)
{
    // Entries are written in the order of the list and under the names as given, backslashes and
    // odd letter case included. The tests for foreign entry names depend on that.
    ZipWriter w;
    for (const auto& e : entries)
        w.addFile(e.first, e.second);
    // The result of finish is dereferenced without a check, so a failed write has no error report
    // here.
    return *w.finish();
}

// Declares just the two default types and no part of its own. One test cuts off the last 8
// characters, the length of </Types>, to add an override, so this text must go on ending with
// exactly that tag.
const QByteArray kTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
// The one relationship leads to xl/workbook.xml in lower case. Tests that store the workbook under
// another spelling use this same text to force a match that ignores case.
const QByteArray kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// The package with one entry's content replaced, every other entry as it was.
QByteArray withEntry(const QByteArray& bytes, const QString& name, const QByteArray& content)
{
    ZipReader in;
    ZipWriter out;
    ooxml::EngineError error;
    // QVERIFY returns from the function without a value, so it cannot be used in a helper that
    // returns bytes. qFatal ends the whole test program instead.
    if (!in.open(bytes, &error))
        qFatal("not a zip");
    // The other entries move across in raw form, so their compressed bytes stay identical and the
    // order is kept. A name that matches no entry changes nothing and gives no error, so the
    // caller has to spell it as it is stored.
    for (int i = 0; i < in.entries().size(); ++i) {
        const QString n = in.entries()[i].name;
        if (n == name)
            out.addFile(n, content);
        else
            out.addRaw(n, *in.readRaw(i, &error));
    }
    return *out.finish();
}

// Two sheets, each pointing at its own picture.
QByteArray twoSheetsWithPictures()
{
    // Sheet A becomes sheet1.xml and points at image1.png, sheet B becomes sheet2.xml and points
    // at image2.png. Each sheet has a relationship part of its own, so a test can break or edit
    // one and watch the other. The targets are relative to xl/worksheets, hence the leading "..".
    XlsxBuilder b;
    b.sheets.append({u"A"_qs, XlsxBuilder::cells(""), {}, {{u"image"_qs, "../media/image1.png"}}});
    b.sheets.append({u"B"_qs, XlsxBuilder::cells(""), {}, {{u"image"_qs, "../media/image2.png"}}});
    b.extraParts = {{u"xl/media/image1.png"_qs, "png-1"}, {u"xl/media/image2.png"_qs, "png-2"}};
    return b.build();
}

// The full part names that the relationships of source lead to, in the order they are listed. A
// part that is the target of two relationships appears twice, and external targets are not
// filtered out.
QStringList targets(const Package& pkg, const QString& source)
{
    QStringList out;
    for (const Relationship& r : pkg.relationships(source))
        out.append(pkg.resolve(source, r));
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name plus
// _data. The paired slot fills a table first, then the test runs once for each row. A renamed test
// therefore needs its _data slot renamed too, or QFETCH finds no data.
class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void resolveTarget_data();
    void resolveTarget();
    void relativeTargetRoundTrips_data();
    void relativeTargetRoundTrips();
    void unchangedPartsKeepTheirBytes();
    void dropUnreachableKeepsReachableAndExternal();
    void writeAddsPartWithContentType();
    void freshNamesAndIds();
    void xmlDepthLimit_data();
    void xmlDepthLimit();
    void noExternalEntities();
    void brokenWorkbooks_data();
    void brokenWorkbooks();
    void windowsSeparatorsAndNameCase();
    void defaultContentTypesRoundTrip_data();
    void defaultContentTypesRoundTrip();
    void compressedPartsWrittenAsGiven();
    void damagedCompressedPartRefused_data();
    void damagedCompressedPartRefused();
    void lazyRelationshipsAfterEdits();
    void lazyLoadMatchesNameCase();
};

// Each row gives the part that holds the relationship, the target as written, and the part name
// expected. An empty source stands for the package itself, so its targets count from the root.
void TestPackage::resolveTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("package root") << QString() << u"xl/workbook.xml"_qs << u"xl/workbook.xml"_qs;
    QTest::newRow("sibling folder") << u"xl/workbook.xml"_qs << u"worksheets/sheet1.xml"_qs
                                    << u"xl/worksheets/sheet1.xml"_qs;
    QTest::newRow("parent") << u"xl/worksheets/sheet1.xml"_qs << u"../drawings/drawing1.xml"_qs
                            << u"xl/drawings/drawing1.xml"_qs;
    QTest::newRow("absolute") << u"xl/workbook.xml"_qs << u"/xl/styles.xml"_qs << u"xl/styles.xml"_qs;
    // Targets are URIs while part names are plain text, so %20 has to come out as a space.
    QTest::newRow("percent-encoded") << u"xl/workbook.xml"_qs << u"worksheets/sheet%201.xml"_qs
                                     << u"xl/worksheets/sheet 1.xml"_qs;
    // The source folder is xl/a. The "." stays there, the two ".." steps lead to xl and then to
    // the root, which leaves c.xml.
    QTest::newRow("dot segments") << u"xl/a/b.xml"_qs << u"./../../c.xml"_qs << u"c.xml"_qs;
    // The folder xl is one level deep, so the first ".." already reaches the root and the other
    // two have no effect. The result must not keep any ".." in front.
    QTest::newRow("above the root stays at the root")
        << u"xl/b.xml"_qs << u"../../../c.xml"_qs << u"c.xml"_qs;
}

void TestPackage::resolveTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QCOMPARE(Package::resolveTarget(source, target), expected);
}

void TestPackage::relativeTargetRoundTrips_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("relative");
    // Both parts lie in xl, so the shortest form is the bare file name, with no folder and no
    // leading slash.
    QTest::newRow("same folder") << u"xl/workbook.xml"_qs << u"xl/styles.xml"_qs << u"styles.xml"_qs;
    QTest::newRow("down") << u"xl/workbook.xml"_qs << u"xl/worksheets/sheet2.xml"_qs
                          << u"worksheets/sheet2.xml"_qs;
    // From xl/worksheets the shared folder is xl, one step up, so the target is ".." followed by
    // media/image1.png.
    QTest::newRow("across") << u"xl/worksheets/sheet1.xml"_qs << u"xl/media/image1.png"_qs
                            << u"../media/image1.png"_qs;
    QTest::newRow("from the package") << QString() << u"docProps/app.xml"_qs << u"docProps/app.xml"_qs;
}

void TestPackage::relativeTargetRoundTrips()
{
    QFETCH(QString, source);
    QFETCH(QString, part);
    QFETCH(QString, relative);
    // The exact spelling is checked first, then the way back. The second check shows that the
    // relative form, read from the same source, leads to the part it was made from.
    QCOMPARE(Package::relativeTarget(source, part), relative);
    QCOMPARE(Package::resolveTarget(source, relative), part);
}

void TestPackage::unchangedPartsKeepTheirBytes()
{
    XlsxBuilder b;
    b.sheet(u"A"_qs, XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    const QByteArray bytes = b.build();
    Package pkg;
    ooxml::EngineError error;
    QVERIFY2(pkg.load(bytes, &error), qPrintable(error.detail));
    // No content type is passed, because the part exists already. The new content is an empty
    // worksheet, so its stored bytes have to differ from the old ones.
    pkg.write(u"xl/worksheets/sheet1.xml"_qs,
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
    const QByteArray saved = *pkg.save(&error);

    ZipReader before, after;
    QVERIFY(before.open(bytes, &error));
    QVERIFY(after.open(saved, &error));
    // An equal count together with finding each old name in the loop below shows that saving
    // neither lost an entry nor added one.
    QCOMPARE(after.entries().size(), before.entries().size());
    for (const ZipEntryInfo& e : before.entries()) {
        const int i = after.indexOf(e.name);
        QVERIFY2(i >= 0, qPrintable(e.name));
        // readRaw gives the bytes as stored in the archive, before inflating. Comparing inflated
        // content would pass even if the part had been compressed anew.
        const QByteArray was = before.readRaw(before.indexOf(e.name), &error)->data;
        const QByteArray now = after.readRaw(i, &error)->data;
        if (e.name == u"xl/worksheets/sheet1.xml"_qs)
            QVERIFY(was != now);
        else
            QCOMPARE(now, was); // compressed bytes copied, not inflated and deflated again
    }
    // The content types entry has to come first in the saved archive, wherever the edited part
    // stands.
    QCOMPARE(after.entries().first().name, u"[Content_Types].xml"_qs);
}

void TestPackage::dropUnreachableKeepsReachableAndExternal()
{
    XlsxBuilder b;
    XlsxBuilder::Sheet s{u"A"_qs, XlsxBuilder::cells(""), {}, {{u"image"_qs, "../media/image1.png"}}};
    b.sheets.append(s);
    b.sheet(u"B"_qs, XlsxBuilder::cells(""));
    // The first picture is the target of a relationship of sheet A. No relationship leads to the
    // second, so it is the plain case of an unreachable part.
    b.extraParts = {{u"xl/media/image1.png"_qs, "png-a"}, {u"xl/media/orphan.png"_qs, "png-b"}};
    Package pkg;
    ooxml::EngineError error;
    QVERIFY2(pkg.load(b.build(), &error), qPrintable(error.detail));
    // setRelationships takes the full list for a part, so the present list is fetched and
    // extended. Passing only the new link would drop the picture's relationship, and with it the
    // picture.
    QList<Relationship> rels = pkg.relationships(u"xl/worksheets/sheet1.xml"_qs);
    // The last field marks the target as external. Such a target names no part in the package, so
    // it must neither be looked up as one nor be removed as dangling.
    rels.append({u"rIdLink"_qs, QString::fromLatin1(rel::hyperlink), u"https://example.com/"_qs, true});
    pkg.setRelationships(u"xl/worksheets/sheet1.xml"_qs, rels);
    // Sheet B no longer referenced by the workbook.
    QList<Relationship> wbRels = pkg.relationships(u"xl/workbook.xml"_qs);
    // remove_if moves the kept relationships to the front and erase cuts off the rest. rId2 is the
    // workbook's link to sheet B, so sheet2.xml is no longer reachable afterwards.
    wbRels.erase(std::remove_if(wbRels.begin(), wbRels.end(),
                                [](const Relationship& r) { return r.id == u"rId2"_qs; }),
                 wbRels.end());
    pkg.setRelationships(u"xl/workbook.xml"_qs, wbRels);

    // Reachability runs through several steps: the package leads to the workbook, the workbook to
    // sheet A, and sheet A to its picture. image1.png survives only if the walk follows all of
    // them.
    pkg.dropUnreachable();
    QVERIFY(pkg.has(u"xl/media/image1.png"_qs));
    QVERIFY(pkg.has(u"xl/worksheets/sheet1.xml"_qs));
    QVERIFY(!pkg.has(u"xl/media/orphan.png"_qs));
    QVERIFY(!pkg.has(u"xl/worksheets/sheet2.xml"_qs));
    // The picture and the external link are both still there, so dropping parts did not thin out
    // the list of a sheet that stays.
    QCOMPARE(pkg.relationships(u"xl/worksheets/sheet1.xml"_qs).size(), 2);

    Package back;
    QVERIFY2(back.load(*pkg.save(&error), &error), qPrintable(error.detail));
    QVERIFY(!back.has(u"xl/worksheets/sheet2.xml"_qs));
    // A content type can still be answered for a name that has no part, for example through the
    // default for its extension. That is accepted as long as the name is not among the parts.
    QVERIFY(back.contentType(u"xl/worksheets/sheet2.xml"_qs).isEmpty()
            || !back.partNames().contains(u"xl/worksheets/sheet2.xml"_qs));
    const QList<Relationship> r1 = back.relationships(u"xl/worksheets/sheet1.xml"_qs);
    QCOMPARE(r1.size(), 2);
    // The order of the list survives saving, so the appended link is still second, and its target
    // comes back as it was written, not made relative to the sheet.
    QCOMPARE(r1[1].external, true);
    QCOMPARE(r1[1].target, u"https://example.com/"_qs);
    QCOMPARE(back.resolve(u"xl/worksheets/sheet1.xml"_qs, r1[0]), u"xl/media/image1.png"_qs);
}

void TestPackage::writeAddsPartWithContentType()
{
    XlsxBuilder b;
    b.sheet(u"A"_qs, XlsxBuilder::cells(""));
    Package pkg;
    ooxml::EngineError error;
    QVERIFY(pkg.load(b.build(), &error));
    const QString ct = u"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"_qs;
    // The type is given here because the default for xml is too general for a comments part. The
    // next write leaves the type out, to see that the package finds one by itself.
    pkg.write(u"xl/comments1.xml"_qs, "<comments/>", ct);
    pkg.write(u"xl/media/x.bin"_qs, "bin");
    // The target is passed as a full part name. What gets stored is relative to the sheet, so
    // xl/comments1.xml seen from xl/worksheets becomes ../comments1.xml, as the last check shows.
    const QString id = pkg.addRelationship(u"xl/worksheets/sheet1.xml"_qs, u"t/comments"_qs,
                                           u"xl/comments1.xml"_qs);
    // The sheet had no relationships before, so numbering starts at 1.
    QCOMPARE(id, u"rId1"_qs);
    Package back;
    QVERIFY2(back.load(*pkg.save(&error), &error), qPrintable(error.detail));
    QCOMPARE(back.contentType(u"xl/comments1.xml"_qs), ct);
    QVERIFY(!back.contentType(u"xl/media/x.bin"_qs).isEmpty()); // every part gets a type
    QCOMPARE(*back.read(u"xl/comments1.xml"_qs, &error), QByteArray("<comments/>"));
    QCOMPARE(back.relationships(u"xl/worksheets/sheet1.xml"_qs).first().target, u"../comments1.xml"_qs);
}

void TestPackage::freshNamesAndIds()
{
    XlsxBuilder b;
    b.sheet(u"A"_qs, "").sheet(u"B"_qs, "");
    Package pkg;
    ooxml::EngineError error;
    QVERIFY(pkg.load(b.build(), &error));
    // The number takes the place of %1. Sheets 1 and 2 are taken, so the name gets 3, while no
    // table exists and that count starts at 1.
    QCOMPARE(pkg.freshName(u"xl/worksheets/sheet%1.xml"_qs), u"xl/worksheets/sheet3.xml"_qs);
    QCOMPARE(pkg.freshName(u"xl/tables/table%1.xml"_qs), u"xl/tables/table1.xml"_qs);
    const QList<Relationship> rels{{u"rId1"_qs, {}, {}, false}, {u"rId3"_qs, {}, {}, false}};
    // The list holds rId1 and rId3, and the answer is rId4. The gap at rId2 is not filled.
    QCOMPARE(Package::freshRelationshipId(rels), u"rId4"_qs);
    QCOMPARE(Package::freshRelationshipId({}), u"rId1"_qs);
}

void TestPackage::xmlDepthLimit_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("accepted");
    // The limit is inclusive: kMaxXmlDepth nested elements pass and one more is refused. The last
    // row checks that a depth far past the limit ends in an error too, not in a stack overflow.
    QTest::newRow("at the limit") << kMaxXmlDepth << true;
    QTest::newRow("one past") << kMaxXmlDepth + 1 << false;
    QTest::newRow("100000 deep") << 100000 << false;
}

void TestPackage::xmlDepthLimit()
{
    QFETCH(int, depth);
    QFETCH(bool, accepted);
    pugi::xml_document doc;
    ooxml::EngineError error;
    QCOMPARE(parseXml(nested(depth), doc, &error, u"part.xml"_qs), accepted);
    // The message has to give the reason and also the part name handed to parseXml, so that a user
    // can tell which part of a package is at fault.
    if (!accepted)
        QVERIFY2(error.detail.contains(u"nested too deeply"_qs) && error.detail.contains(u"part.xml"_qs),
                 qPrintable(error.detail));
}

void TestPackage::noExternalEntities()
{
    // x would pull in a file from outside and y is a plain internal entity. Neither may be
    // replaced by its content.
    const QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">"
                           "<!ENTITY y \"expanded\">]><r>&x;&y;</r>";
    pugi::xml_document doc;
    ooxml::EngineError error;
    if (!parseXml(xml, doc, &error))
        return; // refusing the document is fine too
    const QString text = qstr(doc.document_element().text().get());
    QVERIFY2(!text.contains(u"expanded"_qs), qPrintable(text));
    // The file is read here to learn what a leak would look like. Where it does not exist or
    // cannot be opened, only the check for y counts.
    QFile host(u"/etc/hostname"_qs);
    if (host.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(host.readAll()).trimmed();
        // Every string contains the empty string, so an empty host name would make the check below
        // fail without any leak.
        if (!name.isEmpty())
            QVERIFY2(!text.contains(name), qPrintable(text));
    }
}

void TestPackage::brokenWorkbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Each of the first rows supplies a little more than the one before, so loading gets one step
    // further and has to stop with the message for that step.
    QTest::newRow("no content types")
        << rawPackage({{u"_rels/.rels"_qs, kRootRels}}) << u"[Content_Types].xml is missing"_qs;
    QTest::newRow("no package relationships")
        << rawPackage({{u"[Content_Types].xml"_qs, kTypes}}) << u"_rels/.rels is missing"_qs;
    QTest::newRow("missing workbook part")
        << rawPackage({{u"[Content_Types].xml"_qs, kTypes}, {u"_rels/.rels"_qs, kRootRels}})
        << u"workbook part is missing"_qs;

    // The sheet asks for rId9, but the workbook's relationships below hold only rId1. The mismatch
    // is intended and serves the row about the broken relationship.
    const QByteArray wb = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId9\"/></sheets></workbook>";
    const QByteArray wbRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    QTest::newRow("broken sheet relationship") << rawPackage({{u"[Content_Types].xml"_qs, kTypes},
                                                              {u"_rels/.rels"_qs, kRootRels},
                                                              {u"xl/workbook.xml"_qs, wb},
                                                              {u"xl/_rels/workbook.xml.rels"_qs, wbRels}})
                                               << u"no relationship rId9"_qs;
    // With rId1 the relationship is found, and its target worksheets/sheet1.xml resolves against
    // xl to xl/worksheets/sheet1.xml. No such entry is in the package, so the failure moves on to
    // the missing part.
    QByteArray wb1 = wb;
    wb1.replace("rId9", "rId1");
    QTest::newRow("sheet part missing") << rawPackage({{u"[Content_Types].xml"_qs, kTypes},
                                                       {u"_rels/.rels"_qs, kRootRels},
                                                       {u"xl/workbook.xml"_qs, wb1},
                                                       {u"xl/_rels/workbook.xml.rels"_qs, wbRels}})
                                        << u"part xl/worksheets/sheet1.xml of sheet \"S\" is missing"_qs;
    QTest::newRow("deep workbook xml") << rawPackage({{u"[Content_Types].xml"_qs, kTypes},
                                                      {u"_rels/.rels"_qs, kRootRels},
                                                      {u"xl/workbook.xml"_qs, nested(50000)}})
                                       << u"nested too deeply"_qs;
    QTest::newRow("workbook not xml") << rawPackage({{u"[Content_Types].xml"_qs, kTypes},
                                                     {u"_rels/.rels"_qs, kRootRels},
                                                     {u"xl/workbook.xml"_qs, "<workbook"}})
                                      << u"not well-formed"_qs;
    // The text repeated three times is 105 bytes, more than the 22 bytes of a ZIP end record. The
    // input is refused for its content and not just for being too short.
    QTest::newRow("not a zip") << QByteArray("plain text that bears an .xlsx name").repeated(3)
                               << u"not a valid ZIP archive"_qs;

    // The row is added only when the fixture can be opened. Without the file the other rows still
    // run and nothing reports the missing one.
    QFile fake(QStringLiteral(ORVANE_TEST_DATA "/xlsx/zip_without_workbook.xlsx"));
    if (fake.open(QIODevice::ReadOnly))
        QTest::newRow("fixture zip without workbook")
            << fake.readAll() << u"[Content_Types].xml is missing"_qs;
}

void TestPackage::brokenWorkbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    Workbook wb;
    ooxml::EngineError error;
    QVERIFY(!wb.load(bytes, &error));
    // The expected text is only a piece of the message, so the wording around it can change
    // without breaking the test.
    QVERIFY2(error.detail.contains(expected), qPrintable(error.detail));
}

void TestPackage::windowsSeparatorsAndNameCase()
{
    // Written by a tool that used "\\" in entry names and its own letter case.
    const QByteArray wb = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray wbRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>";
    // The content types entry is in lower case, and Workbook.xml and Sheet1.xml carry capitals
    // that the relationships lack. Loading works only if backslashes count as slashes and names
    // are matched without regard to case.
    const QByteArray bytes = rawPackage({{u"[content_types].xml"_qs, kTypes},
                                         {u"_rels\\.rels"_qs, kRootRels},
                                         {u"xl\\Workbook.xml"_qs, wb},
                                         {u"xl\\_rels\\workbook.xml.rels"_qs, wbRels},
                                         {u"xl\\worksheets\\Sheet1.xml"_qs, sheet}});
    Workbook book;
    ooxml::EngineError error;
    QVERIFY2(book.load(bytes, &error), qPrintable(error.detail));
    QCOMPARE(book.sheetNames(), QStringList{u"S"_qs});
    // Row and column count from 0, so (0, 0) is A1.
    QCOMPARE(book.readSheet(0, &error)->find(0, 0)->value.number, 7.0);
    // Going through an edit and a save shows that the odd names also hold up when the package is
    // written, not only when it is read.
    QVERIFY(book.keepOnlySheet(0, &error));
    Package back;
    QVERIFY2(back.load(*book.save(&error), &error), qPrintable(error.detail));
    QVERIFY(back.has(u"xl/worksheets/sheet1.xml"_qs));
    QVERIFY(back.has(u"xl/workbook.xml"_qs));
}

void TestPackage::defaultContentTypesRoundTrip_data()
{
    QTest::addColumn<bool>("lazy");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("expected"); // the default afterwards
    for (bool lazy : {false, true}) {
        // The prefix keeps the row names distinct, since the same four cases run once for each way
        // of loading.
        const QByteArray mode = lazy ? "lazy, " : "eager, ";
        QTest::newRow(mode + "new extension")
            << lazy << u"jpg"_qs << u"image/jpeg"_qs << true << u"image/jpeg"_qs;
        // The default is looked up below in upper case and, after loading again, as given here.
        // Both have to find the one entry, so the case of the extension must not matter.
        QTest::newRow(mode + "upper case") << lazy << u"GIF"_qs << u"image/gif"_qs << true << u"image/gif"_qs;
        // A type declared already stays as it is.
        QTest::newRow(mode + "declared")
            << lazy << u"png"_qs << u"image/x-png"_qs << false << u"image/png"_qs;
        QTest::newRow(mode + "declared, other case")
            << lazy << u"PNG"_qs << u"image/x-png"_qs << false << u"image/png"_qs;
    }
}

void TestPackage::defaultContentTypesRoundTrip()
{
    QFETCH(bool, lazy);
    QFETCH(QString, extension);
    QFETCH(QString, type);
    QFETCH(bool, added);
    QFETCH(QString, expected);
    XlsxBuilder b;
    b.sheet(u"A"_qs, XlsxBuilder::cells(""));
    const QByteArray bytes = b.build();
    Package pkg;
    ooxml::EngineError error;
    QVERIFY(lazy ? pkg.loadLazily(bytes, &error) : pkg.load(bytes, &error));
    // The return value tells whether a default was added. For png the builder's package has
    // image/png already, so the call returns false and image/x-png is ignored.
    QCOMPARE(pkg.addDefaultContentType(extension, type), added);
    QCOMPARE(pkg.defaultContentType(extension.toUpper()), expected);
    const QString media = u"xl/media/new."_qs + extension;
    // The part is written without a type of its own, so the type it reports can only come from the
    // default for its extension.
    pkg.write(media, "picture");
    QCOMPARE(pkg.contentType(media), expected);
    const QByteArray saved = *pkg.save(&error);

    // Written as a Default entry, not as an override of the one part.
    ZipReader zip;
    QVERIFY(zip.open(saved, &error));
    const QByteArray types = *zip.read(zip.indexOf(u"[Content_Types].xml"_qs), &error);
    // Looks at the raw XML, because contentType would give the same answer for a default and for
    // an override.
    QCOMPARE(types.contains("PartName=\"/xl/media/new."), false);
    Package back;
    QVERIFY2(back.load(saved, &error), qPrintable(error.detail));
    QCOMPARE(back.defaultContentType(extension), expected);
    QCOMPARE(back.contentType(media), expected);
    QCOMPARE(*back.read(media, &error), QByteArray("picture"));
    // What the package declared before is all still there.
    QCOMPARE(back.defaultContentType(u"rels"_qs),
             u"application/vnd.openxmlformats-package.relationships+xml"_qs);
    QCOMPARE(back.defaultContentType(u"xml"_qs), u"application/xml"_qs);
    QCOMPARE(back.contentType(u"xl/workbook.xml"_qs),
             u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"_qs);
    // Nothing added: the content types are copied as they were.
    ZipReader before, after;
    QVERIFY(before.open(bytes, &error));
    QVERIFY(after.open(saved, &error));
    // Compares the entry as stored, still compressed. The lambda returns a copy of the bytes, so
    // nothing refers to the temporary entry afterwards.
    const auto rawTypes = [&](const ZipReader& z) {
        return z.readRaw(z.indexOf(u"[Content_Types].xml"_qs), &error)->data;
    };
    if (!added && extension.toLower() == u"png"_qs)
        QCOMPARE(rawTypes(after), rawTypes(before));
}

void TestPackage::damagedCompressedPartRefused_data()
{
    // A part held compressed is read back only when it is what its entry says.
    QTest::addColumn<int>("damage");
    // The sound row is the control: it shows that the entry reads back when nothing is changed, so
    // the other rows fail because of the damage alone.
    QTest::newRow("sound") << 0;
    QTest::newRow("wrong checksum") << 1;
    QTest::newRow("declared one byte short") << 2;
    QTest::newRow("declared one byte long") << 3;
    QTest::newRow("broken stream") << 4;
}

void TestPackage::damagedCompressedPartRefused()
{
    QFETCH(int, damage);
    const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData>"
                             "</worksheet>";
    std::optional<ZipRawEntry> entry = deflateEntry(sheet, 6);
    QVERIFY(entry);
    // Each case changes one thing. The checksum loses its match by one flipped bit, the declared
    // size is off by one in either direction while the data stays whole, or the stream itself is
    // spoilt. In deflate the low bits of 0xff announce block type 3, which is reserved, so
    // inflating fails at the first block.
    if (damage == 1)
        entry->crc ^= 1;
    else if (damage == 2)
        entry->size -= 1;
    else if (damage == 3)
        entry->size += 1;
    else if (damage == 4)
        entry->data[0] = char(0xff);
    // The package is never loaded. A part put into an empty one is enough here, since only reading
    // it back matters.
    Package pkg;
    pkg.writeCompressed(u"xl/worksheets/sheet1.xml"_qs, *entry);
    ooxml::EngineError error;
    const std::optional<QByteArray> back = pkg.read(u"xl/worksheets/sheet1.xml"_qs, &error);
    if (damage == 0) {
        QVERIFY2(back, qPrintable(error.detail));
        QCOMPARE(*back, sheet);
        return;
    }
    QVERIFY(!back);
    // Comparing names instead of codes makes a failed check print something readable. Each kind of
    // damage has to end in the same code, with the part named in the message.
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode::ArchiveDamaged));
    QVERIFY2(error.detail.contains(u"xl/worksheets/sheet1.xml"_qs), qPrintable(error.detail));
}

void TestPackage::compressedPartsWrittenAsGiven()
{
    const QByteArray bytes = twoSheetsWithPictures();
    Package pkg;
    ooxml::EngineError error;
    QVERIFY(pkg.loadLazily(bytes, &error));
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData></worksheet>";
    // The part deflated elsewhere, as a filler writes it.
    ZipWriter w;
    // The name x belongs only to this throwaway archive. The part gets its real name from
    // writeCompressed, and the raw entry supplies data, checksum, size and method.
    w.addFile(u"x"_qs, sheet);
    ZipReader deflated;
    QVERIFY(deflated.open(*w.finish(), &error));
    const ZipRawEntry entry = *deflated.readRaw(0, &error);
    // Method 8 is deflate in the ZIP format. If the writer had stored the sheet uncompressed, the
    // test would not show that compressed data is passed through.
    QCOMPARE(entry.method, 8);
    pkg.writeCompressed(u"xl/worksheets/sheet1.xml"_qs, entry);
    // Reading comes before saving on purpose: the checks below then also show that inflating the
    // part for a reader does not replace the compressed bytes that are kept.
    QCOMPARE(*pkg.read(u"xl/worksheets/sheet1.xml"_qs, &error), sheet); // read back inflated
    pkg.write(u"xl/media/image2.png"_qs, "png-2 changed");
    const QByteArray saved = *pkg.save(&error);

    ZipReader before, after;
    QVERIFY(before.open(bytes, &error));
    QVERIFY(after.open(saved, &error));
    QCOMPARE(after.entries().size(), before.entries().size());
    for (const ZipEntryInfo& e : before.entries()) {
        const int i = after.indexOf(e.name);
        QVERIFY2(i >= 0, qPrintable(e.name));
        const ZipRawEntry was = *before.readRaw(before.indexOf(e.name), &error);
        const ZipRawEntry now = *after.readRaw(i, &error);
        if (e.name == u"xl/worksheets/sheet1.xml"_qs) {
            QCOMPARE(now.data, entry.data); // as given, not deflated again
            QCOMPARE(now.crc, entry.crc);
            // The size in an entry is that of the inflated content, so it is compared with the
            // sheet's XML and not with the stored data.
            QCOMPARE(now.size, qint64(sheet.size()));
        } else if (e.name == u"xl/media/image2.png"_qs) {
            QVERIFY(now.data != was.data);
        } else {
            // Unchanged parts and relationships never read: compressed bytes copied.
            QCOMPARE(now.data, was.data);
            QCOMPARE(now.method, was.method);
            QCOMPARE(now.crc, was.crc);
        }
    }
    // The raw comparison shows that the bytes were passed on. Loading the saved file as a workbook
    // shows that they form a usable sheet as well.
    Workbook book;
    QVERIFY2(book.load(saved, &error), qPrintable(error.detail));
    QCOMPARE(book.readSheet(0, &error)->find(0, 0)->value.number, 42.0);
}

void TestPackage::lazyRelationshipsAfterEdits()
{
    const QString sheet1 = u"xl/worksheets/sheet1.xml"_qs;
    const QString sheet2 = u"xl/worksheets/sheet2.xml"_qs;
    const QString brokenRels = u"xl/worksheets/_rels/sheet2.xml.rels"_qs;
    // The relationship part of sheet 2 becomes an unclosed tag, while the rest of the package
    // stays intact.
    const QByteArray bytes = withEntry(twoSheetsWithPictures(), brokenRels, "<Relationships");
    ooxml::EngineError error;
    Package eager;
    QVERIFY(!eager.load(bytes, &error)); // every relationship part is read at once
    QCOMPARE(error.code, ErrorCode::BrokenXml);

    Package pkg;
    QVERIFY2(pkg.loadLazily(bytes, &error), qPrintable(error.detail));
    // Finding the workbook needs only the package's own relationships, so the broken part of sheet
    // 2 does not get in the way.
    QCOMPARE(pkg.mainPart(rel::officeDocument), u"xl/workbook.xml"_qs);
    // The broken part fails when it is asked for, and only then.
    error = {};
    // The error is reset before the call because the eager load above left BrokenXml in it.
    // Without that, the check of the code could pass on the old value.
    QVERIFY(!pkg.readRelationships(sheet2, &error));
    QCOMPARE(error.code, ErrorCode::BrokenXml);
    QVERIFY2(error.detail.contains(brokenRels), qPrintable(error.detail));
    // relationships has no way to report an error and gives an empty list here. Code that must
    // tell a broken part from one without relationships has to use readRelationships.
    QVERIFY(pkg.relationships(sheet2).isEmpty());
    error = {};
    QVERIFY(!pkg.readRelationships(sheet2, &error)); // every time it is asked for
    QCOMPARE(error.code, ErrorCode::BrokenXml);

    // Sheet 1 edited: its content, and one relationship more.
    QCOMPARE(targets(pkg, sheet1), QStringList{u"xl/media/image1.png"_qs});
    pkg.write(sheet1, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
    // The target is a part inside the package although the type is hyperlink, so it is stored as
    // an internal target. It gets rId2 because the picture of sheet 1 already has rId1.
    const QString id = pkg.addRelationship(sheet1, QString::fromLatin1(rel::hyperlink),
                                           u"xl/media/image2.png"_qs);
    QCOMPARE(id, u"rId2"_qs);
    pkg.write(u"xl/media/image3.png"_qs, "png-3");
    pkg.addRelationship(u"xl/workbook.xml"_qs, u"t/extra"_qs, u"xl/media/image3.png"_qs);
    const QByteArray saved = *pkg.save(&error);

    ZipReader before, after;
    QVERIFY(before.open(bytes, &error));
    QVERIFY(after.open(saved, &error));
    QCOMPARE(after.readRaw(after.indexOf(brokenRels), &error)->data,
             before.readRaw(before.indexOf(brokenRels), &error)->data); // kept as it was
    // The one new entry is image3.png. The added relationships go into parts that exist already,
    // for sheet 1 and for the workbook.
    QCOMPARE(after.entries().size(), before.entries().size() + 1);

    Package back;
    // Loaded lazily again, since the broken part is still in the saved file and an eager load
    // would refuse it.
    QVERIFY2(back.loadLazily(saved, &error), qPrintable(error.detail));
    QCOMPARE(targets(back, sheet1), (QStringList{u"xl/media/image1.png"_qs, u"xl/media/image2.png"_qs}));
    QCOMPARE(back.relationships(sheet1).at(1).id, id);
    const QStringList wb = targets(back, u"xl/workbook.xml"_qs);
    QVERIFY(wb.contains(sheet1) && wb.contains(sheet2) && wb.contains(u"xl/media/image3.png"_qs));
    QCOMPARE(*back.read(u"xl/media/image3.png"_qs, &error), QByteArray("png-3"));
    QVERIFY(!back.readRelationships(sheet2, &error));

    // The other sheet's relationships, never read, survive unchanged when intact.
    Package intact;
    QVERIFY(intact.loadLazily(twoSheetsWithPictures(), &error));
    intact.write(sheet1, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
    Package reread;
    // The eager load reads every relationship part, so it would fail here if the one copied unread
    // had been harmed.
    QVERIFY2(reread.load(*intact.save(&error), &error), qPrintable(error.detail));
    QCOMPARE(targets(reread, sheet2), QStringList{u"xl/media/image2.png"_qs});
    QCOMPARE(targets(reread, sheet1), QStringList{u"xl/media/image1.png"_qs});
}

void TestPackage::lazyLoadMatchesNameCase()
{
    // Written with "\\" in entry names and letter cases of its own.
    const QByteArray wbRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    // Cuts off </Types>, 8 characters, and puts an override in front of a new one. The workbook
    // now has three spellings: /XL/workbook.xml here, xl/workbook.xml in the package relationships
    // and xl\Workbook.xml as the entry.
    const QByteArray types = kTypes.chopped(8)
        + "<Override PartName=\"/XL/workbook.xml\" ContentType=\"application/vnd.main+xml\"/></Types>";
    const QByteArray bytes = rawPackage({{u"[content_types].xml"_qs, types},
                                         {u"_rels\\.rels"_qs, kRootRels},
                                         {u"xl\\Workbook.xml"_qs, "<workbook/>"},
                                         {u"xl\\_rels\\workbook.xml.rels"_qs, wbRels},
                                         {u"xl\\worksheets\\Sheet1.xml"_qs, "<worksheet/>"}});
    Package pkg;
    ooxml::EngineError error;
    QVERIFY2(pkg.loadLazily(bytes, &error), qPrintable(error.detail));
    const QString main = pkg.mainPart(rel::officeDocument);
    QCOMPARE(main, u"xl/Workbook.xml"_qs); // the name it is stored under
    QCOMPARE(pkg.contentType(main), u"application/vnd.main+xml"_qs);
    // The relationship says sheet1.xml, but the resolved name is the stored one, Sheet1.xml. Such
    // a name can be handed straight to read, as the next line does.
    QCOMPARE(targets(pkg, main), QStringList{u"xl/worksheets/Sheet1.xml"_qs});
    QCOMPARE(*pkg.read(targets(pkg, main).first(), &error), QByteArray("<worksheet/>"));
    // partNamed turns any letter case into the stored name and gives an empty string when there is
    // no such part.
    QCOMPARE(pkg.partNamed(u"XL/WORKSHEETS/sheet1.XML"_qs), u"xl/worksheets/Sheet1.xml"_qs);
    QVERIFY(pkg.partNamed(u"xl/worksheets/sheet2.xml"_qs).isEmpty());

    // Edited and saved: the override and the relationships stay with their parts.
    pkg.write(main, "<workbook a=\"1\"/>");
    // This is a second relationship to the same sheet. Both are kept, so the list after loading
    // again names the sheet twice.
    pkg.addRelationship(main, u"t/x"_qs, u"xl/worksheets/Sheet1.xml"_qs);
    Package back;
    QVERIFY2(back.loadLazily(*pkg.save(&error), &error), qPrintable(error.detail));
    QCOMPARE(back.contentType(u"xl/Workbook.xml"_qs), u"application/vnd.main+xml"_qs);
    QCOMPARE(targets(back, u"xl/Workbook.xml"_qs),
             (QStringList{u"xl/worksheets/Sheet1.xml"_qs, u"xl/worksheets/Sheet1.xml"_qs}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// at the end because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
