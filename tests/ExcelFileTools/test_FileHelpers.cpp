// The workbook file helpers the pages share: PackZip, the drop zone's filter,
// the save step, and the package check every written workbook goes through.

#include "DropSupport.h"
#include "FakeHost.h"
#include "PackageCheck.h"
#include "TestData.h"
#include "files/PackZip.h"
#include "files/ReadPickedFile.h"
#include "files/SaveStep.h"
#include "package/Zip.h"
#include "widgets/FileDropZone.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

quint16 u16(const QByteArray& b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

// The archive as its central directory tells it: "name|method|utf8flag" per entry,
// read from the bytes so that the flags are seen exactly as written. The local
// headers must agree with the central directory.
QStringList describe(const QByteArray& zip)
{
    QStringList out;
    qsizetype eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return {QStringLiteral("no end record")};
    const int count = u16(zip, eocd + 10);
    qsizetype at = u32(zip, eocd + 16);
    for (int i = 0; i < count; ++i) {
        if (u32(zip, at) != 0x02014b50)
            return out << QStringLiteral("bad central header");
        const quint16 flags = u16(zip, at + 8);
        const quint16 method = u16(zip, at + 10);
        const int nameLength = u16(zip, at + 28);
        const int extra = u16(zip, at + 30);
        const int comment = u16(zip, at + 32);
        const quint32 local = u32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        if (u16(zip, local + 6) != flags || u16(zip, local + 8) != method)
            out << QStringLiteral("local header differs for ") + name;
        out << QStringLiteral("%1|%2|%3").arg(name).arg(method).arg((flags & 0x0800) ? 1 : 0);
        at += 46 + nameLength + extra + comment;
    }
    return out;
}

QHash<QString, QByteArray> contents(const QByteArray& zip)
{
    QHash<QString, QByteArray> out;
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    if (!reader.open(zip, &error))
        return out;
    for (int i = 0; i < reader.entries().size(); ++i)
        out.insert(reader.entries()[i].name, reader.read(i, &error).value_or(QByteArray("?")));
    return out;
}

using Entries = QList<ZipEntry>;

// Rewrites one part of a package; the other entries are copied as they are.
QByteArray withPart(const QByteArray& package, const QString& part,
                    const std::function<QByteArray(QByteArray)>& edit)
{
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    if (!reader.open(package, &error))
        return {};
    ooxml::ZipWriter writer;
    for (int i = 0; i < reader.entries().size(); ++i) {
        const QString name = reader.entries()[i].name;
        QByteArray data = reader.read(i, &error).value_or(QByteArray());
        if (name == part) {
            data = edit(data);
            if (data.isNull())
                continue; // removed
        }
        writer.addFile(name, data);
    }
    return writer.finish(&error).value_or(QByteArray());
}

QByteArray replaced(QByteArray data, const char* from, const char* to)
{
    const QByteArray before = data;
    data.replace(from, to);
    if (data == before)
        qWarning("edit did not apply: %s", from);
    return data;
}

} // namespace

class TestFileHelpers : public QObject {
    Q_OBJECT

private slots:
    void packZip_data();
    void packZip();
    void packZipDatesEntriesWithPackingTime();
    void packZipOfNothingIsAnEmptyArchive();

    void takeDropped_data();
    void takeDropped();
    void dropEventsReachTheHandlerInBatchOrder();
    void disabledZoneIgnoresDropsAndClicks();
    void clickOpensChooserFilteredToExtension_data();
    void clickOpensChooserFilteredToExtension();

    void saveBytesAs_data();
    void saveBytesAs();
    void saveStepWritesOffThread();

    void readPickedFileReadsDiskAndEmbeddedFiles();

    void soundFixturesPassThePackageCheck_data();
    void soundFixturesPassThePackageCheck();
    void packageCheckFindsFaults_data();
    void packageCheckFindsFaults();
};

void TestFileHelpers::packZip_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("layout"); // name|method|utf8 flag, archive order
    QTest::addColumn<QStringList>("bodies"); // name=content of the file entries

    const QByteArray a("first"), b("second"), c("third");
    QTest::newRow("chinese then ascii")
        << Entries{{QStringLiteral("数据.xlsx"), a}, {QStringLiteral("Sheet1.xlsx"), b}}
        << QStringList{QStringLiteral("数据.xlsx|0|1"), QStringLiteral("Sheet1.xlsx|0|0")}
        << QStringList{QStringLiteral("数据.xlsx=first"), QStringLiteral("Sheet1.xlsx=second")};
    QTest::newRow("order kept, not sorted")
        << Entries{{QStringLiteral("b.txt"), a}, {QStringLiteral("a.txt"), b}}
        << QStringList{QStringLiteral("b.txt|0|0"), QStringLiteral("a.txt|0|0")}
        << QStringList{QStringLiteral("b.txt=first"), QStringLiteral("a.txt=second")};
    QTest::newRow("same name twice: first place, last content")
        << Entries{{QStringLiteral("x.xlsx"), a},
                   {QStringLiteral("y.xlsx"), b},
                   {QStringLiteral("x.xlsx"), c}}
        << QStringList{QStringLiteral("x.xlsx|0|0"), QStringLiteral("y.xlsx|0|0")}
        << QStringList{QStringLiteral("x.xlsx=third"), QStringLiteral("y.xlsx=second")};
    QTest::newRow("names differing in case are two entries")
        << Entries{{QStringLiteral("A.xlsx"), a}, {QStringLiteral("a.xlsx"), b}}
        << QStringList{QStringLiteral("A.xlsx|0|0"), QStringLiteral("a.xlsx|0|0")}
        << QStringList{QStringLiteral("A.xlsx=first"), QStringLiteral("a.xlsx=second")};
    QTest::newRow("folders made before their files, once")
        << Entries{{QStringLiteral("top.txt"), a},
                   {QStringLiteral("d/e/f.txt"), b},
                   {QStringLiteral("d/g.txt"), c}}
        << QStringList{QStringLiteral("top.txt|0|0"), QStringLiteral("d/|0|0"), QStringLiteral("d/e/|0|0"),
                       QStringLiteral("d/e/f.txt|0|0"), QStringLiteral("d/g.txt|0|0")}
        << QStringList{QStringLiteral("top.txt=first"), QStringLiteral("d/e/f.txt=second"),
                       QStringLiteral("d/g.txt=third")};
    QTest::newRow("chinese folder flags the folder entry")
        << Entries{{QStringLiteral("档案/a.txt"), a}}
        << QStringList{QStringLiteral("档案/|0|1"), QStringLiteral("档案/a.txt|0|1")}
        << QStringList{QStringLiteral("档案/a.txt=first")};
    QTest::newRow("one non-ascii character is enough")
        << Entries{{QStringLiteral("Sheet–1.xlsx"), a}, {QStringLiteral("Sheet-1.xlsx"), b}}
        << QStringList{QStringLiteral("Sheet–1.xlsx|0|1"), QStringLiteral("Sheet-1.xlsx|0|0")}
        << QStringList{QStringLiteral("Sheet–1.xlsx=first"), QStringLiteral("Sheet-1.xlsx=second")};
    QTest::newRow("names with odd characters kept as they are")
        << Entries{{QStringLiteral("a b&c'(1).xlsx"), a}, {QStringLiteral("..xlsx"), QByteArray()}}
        << QStringList{QStringLiteral("a b&c'(1).xlsx|0|0"), QStringLiteral("..xlsx|0|0")}
        << QStringList{QStringLiteral("a b&c'(1).xlsx=first"), QStringLiteral("..xlsx=")};
    QByteArray compressible(20000, 'x');
    QTest::newRow("compressible content is still stored")
        << Entries{{QStringLiteral("big.xml"), compressible}} << QStringList{QStringLiteral("big.xml|0|0")}
        << QStringList{QStringLiteral("big.xml=") + QString::fromLatin1(compressible)};
}

void TestFileHelpers::packZip()
{
    QFETCH(Entries, entries);
    QFETCH(QStringList, layout);
    QFETCH(QStringList, bodies);

    ooxml::EngineError error;
    const std::optional<QByteArray> zip = PackZip(entries, &error);
    QVERIFY2(zip.has_value(), qPrintable(error.detail));
    QCOMPARE(describe(*zip), layout);

    const QHash<QString, QByteArray> got = contents(*zip);
    QStringList gotBodies;
    for (const QString& row : layout) {
        const QString name = row.section(QLatin1Char('|'), 0, 0);
        if (!name.endsWith(QLatin1Char('/')))
            gotBodies << name + QLatin1Char('=') + QString::fromUtf8(got.value(name));
        else
            QCOMPARE(got.value(name), QByteArray());
    }
    QCOMPARE(gotBodies, bodies);
}

void TestFileHelpers::packZipDatesEntriesWithPackingTime()
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const auto zip = PackZip({{QStringLiteral("a/b.txt"), QByteArray("x")}});
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);
    QVERIFY(zip);
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    QVERIFY2(reader.open(*zip, &error), qPrintable(error.detail));
    QCOMPARE(reader.entries().size(), 2);
    for (const auto& entry : reader.entries()) {
        // DOS times have two-second steps
        QVERIFY2(entry.modified >= before && entry.modified <= after,
                 qPrintable(entry.name + QLatin1Char(' ') + entry.modified.toString(Qt::ISODate)));
    }
}

void TestFileHelpers::packZipOfNothingIsAnEmptyArchive()
{
    const auto zip = PackZip({});
    QVERIFY(zip);
    QCOMPARE(describe(*zip), QStringList());
    ooxml::ZipReader reader;
    ooxml::EngineError error;
    QVERIFY2(reader.open(*zip, &error), qPrintable(error.detail));
}

void TestFileHelpers::takeDropped_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("taken");

    QTest::newRow("upper-case extension taken, others ignored")
        << QStringList{u"/d/A.XLSX"_qs, u"/d/b.xls"_qs, u"/d/c.csv"_qs} << u".xlsx"_qs << true
        << QStringList{u"/d/A.XLSX"_qs};
    QTest::newRow("single: first taken file only") << QStringList{u"/d/one.xlsx"_qs, u"/d/two.xlsx"_qs}
                                                   << u".xlsx"_qs << false << QStringList{u"/d/one.xlsx"_qs};
    QTest::newRow("single: first matching, skipping others before it")
        << QStringList{u"/d/notes.txt"_qs, u"/d/two.Xlsx"_qs, u"/d/three.xlsx"_qs} << u".xlsx"_qs << false
        << QStringList{u"/d/two.Xlsx"_qs};
    QTest::newRow("multiple keeps drop order")
        << QStringList{u"/d/z.xlsx"_qs, u"/d/a.xlsx"_qs, u"/d/m.xlsx"_qs} << u".xlsx"_qs << true
        << QStringList{u"/d/z.xlsx"_qs, u"/d/a.xlsx"_qs, u"/d/m.xlsx"_qs};
    QTest::newRow("xlsm and xlsx.bak are not xlsx")
        << QStringList{u"/d/a.xlsm"_qs, u"/d/b.xlsx.bak"_qs, u"/d/xlsx"_qs} << u".xlsx"_qs << true
        << QStringList{};
    QTest::newRow("docx zone") << QStringList{u"/d/模板.DOCX"_qs, u"/d/b.xlsx"_qs, u"/d/c.doc"_qs}
                               << u".docx"_qs << true << QStringList{u"/d/模板.DOCX"_qs};
    QTest::newRow("nothing dropped") << QStringList{} << u".xlsx"_qs << true << QStringList{};
}

void TestFileHelpers::takeDropped()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, extension);
    QFETCH(bool, multiple);
    QFETCH(QStringList, taken);
    QCOMPARE(FileDropZone::takeDropped(dropped, extension, multiple), taken);
}

void TestFileHelpers::dropEventsReachTheHandlerInBatchOrder()
{
    FakeHost host;
    FileDropZone::Options options;
    options.multiple = true;
    FileDropZone zone(&host, options);
    zone.resize(300, 150);
    QStringList calls;
    zone.setFileHandler([&](const QString& file, const QStringList& batch) {
        calls << QFileInfo(file).fileName() + QLatin1Char('/') + QString::number(batch.size());
    });
    QSignalSpy batches(&zone, &FileDropZone::batchTaken);

    dropFiles(&zone, {u"/tmp/B.XLSX"_qs, u"/tmp/x.csv"_qs, u"/tmp/a.xlsx"_qs});
    QCOMPARE(calls, (QStringList{u"B.XLSX/2"_qs, u"a.xlsx/2"_qs}));
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0][0].toStringList(), (QStringList{u"/tmp/B.XLSX"_qs, u"/tmp/a.xlsx"_qs}));

    // A drop with nothing acceptable is no batch at all.
    dropFiles(&zone, {u"/tmp/x.csv"_qs});
    QCOMPARE(batches.size(), 1);
}

void TestFileHelpers::disabledZoneIgnoresDropsAndClicks()
{
    FakeHost host;
    FileDropZone zone(&host, FileDropZone::Options{});
    zone.resize(300, 150);
    QSignalSpy batches(&zone, &FileDropZone::batchTaken);
    zone.setEnabled(false);
    dropFiles(&zone, {u"/tmp/a.xlsx"_qs});
    host.openAnswers = {{u"/tmp/b.xlsx"_qs}};
    QTest::mouseClick(&zone, Qt::LeftButton);
    zone.openChooser();
    QCOMPARE(batches.size(), 0);
    QCOMPARE(host.openRequests.size(), 0);

    zone.setEnabled(true);
    zone.setFocus();
    QTest::keyClick(&zone, Qt::Key_Return);
    QCOMPARE(host.openRequests.size(), 1);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0][0].toStringList(), QStringList{u"/tmp/b.xlsx"_qs});
}

void TestFileHelpers::clickOpensChooserFilteredToExtension_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("taken");

    // What the chooser returns is taken as chosen: no second extension test.
    QTest::newRow("multiple") << u".xlsx"_qs << true << QStringList{u"/d/a.xlsx"_qs, u"/d/b.bin"_qs}
                              << QStringList{u"/d/a.xlsx"_qs, u"/d/b.bin"_qs};
    QTest::newRow("single") << u".docx"_qs << false << QStringList{u"/d/t.docx"_qs}
                            << QStringList{u"/d/t.docx"_qs};
    QTest::newRow("single, chooser gave two")
        << u".xlsx"_qs << false << QStringList{u"/d/a.xlsx"_qs, u"/d/b.xlsx"_qs}
        << QStringList{u"/d/a.xlsx"_qs};
    QTest::newRow("cancelled") << u".xlsx"_qs << true << QStringList{} << QStringList{};
}

void TestFileHelpers::clickOpensChooserFilteredToExtension()
{
    QFETCH(QString, extension);
    QFETCH(bool, multiple);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, taken);

    FakeHost host;
    host.openAnswers = {chosen};
    FileDropZone::Options options;
    options.extension = extension;
    options.multiple = multiple;
    FileDropZone zone(&host, options);
    zone.resize(300, 150);
    QSignalSpy batches(&zone, &FileDropZone::batchTaken);
    QTest::mouseClick(&zone, Qt::LeftButton, Qt::NoModifier, QPoint(150, 75));

    QCOMPARE(host.openRequests.size(), 1);
    const OpenDialogOptions& asked = host.openRequests[0];
    QCOMPARE(asked.multiple, multiple);
    QCOMPARE(asked.filters.size(), 1);
    QCOMPARE(asked.filters[0].extensions, QStringList{extension.mid(1)});
    QCOMPARE(batches.size(), taken.isEmpty() ? 0 : 1);
    if (!taken.isEmpty())
        QCOMPARE(batches[0][0].toStringList(), taken);
}

void TestFileHelpers::saveBytesAs_data()
{
    QTest::addColumn<std::optional<QString>>("answer"); // relative to the host folder
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("toast"); // a pattern; empty: no toast

    QTest::newRow("saved") << std::optional<QString>(u"out.bin"_qs) << int(SaveOutcome::Saved) << true
                           << QString();
    QTest::newRow("cancelled") << std::optional<QString>() << int(SaveOutcome::Cancelled) << false
                               << QString();
    QTest::newRow("folder missing") << std::optional<QString>(u"no/such/folder/out.bin"_qs)
                                    << int(SaveOutcome::Failed) << false << u"^保存失败：.+"_qs;
}

void TestFileHelpers::saveBytesAs()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(int, outcome);
    QFETCH(bool, written);
    QFETCH(QString, toast);

    FakeHost host;
    RecordingFeedback feedback;
    if (answer)
        host.saveAnswers = {host.path(*answer)};
    const QByteArray bytes("content \xe4\xb8\xad");
    QCOMPARE(int(SaveBytesAs(host, &feedback, bytes)), outcome);

    QCOMPARE(host.saveRequests.size(), 1);
    QCOMPARE(host.saveRequests[0].defaultPath, u"保存文件"_qs);
    QCOMPARE(host.saveRequests[0].title, u"另存为"_qs);
    QCOMPARE(host.saveRequests[0].filters.size(), 0);
    if (written)
        QCOMPARE(readAll(host.path(*answer)), bytes);
    // Nothing else appears in the folder: no file, no leftover temporary.
    const QStringList files = QDir(host.resourceDir())
                                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(files, written ? QStringList{*answer} : QStringList{});
    if (toast.isEmpty()) {
        QCOMPARE(feedback.toastTexts(), QStringList());
    } else {
        QCOMPARE(feedback.toasts.size(), 1);
        QCOMPARE(feedback.toasts[0].kind, ToastKind::Error);
        QVERIFY2(feedback.toasts[0].text.contains(QRegularExpression(toast)),
                 qPrintable(feedback.toasts[0].text));
    }
}

void TestFileHelpers::saveStepWritesOffThread()
{
    FakeHost host;
    RecordingFeedback feedback;
    QObject context;
    host.saveAnswers = {host.path(u"表格.zip"_qs)};
    SaveDialogOptions options;
    options.defaultPath = u"表格拆分.zip"_qs;
    options.filters = {FileFilter{u"zip"_qs, {u"zip"_qs}}};
    std::optional<SaveOutcome> outcome;
    runSaveStep(&context, host, &feedback, QByteArray("zip bytes"), options,
                [&](SaveOutcome o) { outcome = o; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(int(*outcome), int(SaveOutcome::Saved));
    QCOMPARE(host.saveRequests[0].title, QString()); // the pages leave the system's title
    QCOMPARE(readAll(host.path(u"表格.zip"_qs)), QByteArray("zip bytes"));
    QCOMPARE(feedback.toastTexts(), QStringList());
}

void TestFileHelpers::readPickedFileReadsDiskAndEmbeddedFiles()
{
    FakeHost host;
    ooxml::EngineError error;
    QCOMPARE(ReadPickedFile(host, xlsxFixturePath(u"dates.xlsx"_qs), &error).value_or(QByteArray()),
             readAll(xlsxFixturePath(u"dates.xlsx"_qs)));
    QVERIFY(!ReadPickedFile(host, host.path(u"missing.xlsx"_qs), &error));
    QVERIFY(!error.ok());
    const auto embedded = ReadPickedFile(host, u":/files/表格模板生成_示例文件.zip"_qs, &error);
    QVERIFY2(embedded.has_value(), qPrintable(error.detail));
    QVERIFY(embedded->startsWith("PK"));
    QCOMPARE(pickedFileName(u"/some/where/名单.XLSX"_qs), u"名单.XLSX"_qs);
}

void TestFileHelpers::soundFixturesPassThePackageCheck_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(QStringLiteral(ORVANE_TEST_DATA "/xlsx"))
                                  .entryList({u"*.xlsx"_qs}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 20);
    // Fixtures that are unsound on purpose: no package at all, sheet names no
    // spreadsheet program accepts, or in-cell pictures whose relationships lead
    // nowhere (the reader's missing-entry cases).
    const QStringList unsound{u"not_a_workbook.xlsx"_qs,  u"zip_without_workbook.xlsx"_qs,
                              u"old_format_xls.xlsx"_qs,  u"encrypted.xlsx"_qs,
                              u"odd_sheet_names.xlsx"_qs, u"cellpic_wps.xlsx"_qs};
    for (const QString& f : files) {
        if (!unsound.contains(f))
            QTest::newRow(f.toUtf8().constData()) << f;
    }
}

void TestFileHelpers::soundFixturesPassThePackageCheck()
{
    QFETCH(QString, file);
    QCOMPARE(checkPackage(readAll(xlsxFixturePath(file))), QStringList());
}

void TestFileHelpers::packageCheckFindsFaults_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("from"); // empty: remove the part
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem"); // a pattern one of the problems must match

    QTest::newRow("relationship target missing") << u"dates.xlsx"_qs << u"xl/styles.xml"_qs << QByteArray()
                                                 << QByteArray() << u"target missing: xl/styles.xml"_qs;
    QTest::newRow("part without content type")
        << u"dates.xlsx"_qs << u"[Content_Types].xml"_qs << QByteArray("Extension=\"rels\"")
        << QByteArray("Extension=\"relations\"") << u"_rels/.rels: no content type"_qs;
    QTest::newRow("sheet with the wrong content type")
        << u"dates.xlsx"_qs << u"[Content_Types].xml"_qs
        << QByteArray("<Override PartName=\"/xl/worksheets/sheet1.xml\"")
        << QByteArray("<Override PartName=\"/xl/worksheets/other.xml\"")
        << u"xl/worksheets/sheet1.xml: content type application/xml"_qs;
    QTest::newRow("relationship id repeated")
        << u"dates.xlsx"_qs << u"xl/_rels/workbook.xml.rels"_qs << QByteArray("Id=\"rId2\"")
        << QByteArray("Id=\"rId1\"") << u"relationship id repeated: rId1"_qs;
    QTest::newRow("sheet names equal without case")
        << u"hidden_sheet.xlsx"_qs << u"xl/workbook.xml"_qs << QByteArray("name=\"Hidden\"")
        << QByteArray("name=\"SHEET1\"") << u"SHEET1\" repeated"_qs;
    QTest::newRow("sheet name with a slash")
        << u"hidden_sheet.xlsx"_qs << u"xl/workbook.xml"_qs << QByteArray("name=\"Hidden\"")
        << QByteArray("name=\"a/b\"") << u"\"a/b\" is invalid"_qs;
    QTest::newRow("localSheetId past the sheets")
        << u"print_filter.xlsx"_qs << u"xl/workbook.xml"_qs << QByteArray("localSheetId=\"1\"")
        << QByteArray("localSheetId=\"2\"") << u"localSheetId 2 with 2 sheets"_qs;
    QTest::newRow("print area names another sheet")
        << u"print_filter.xlsx"_qs << u"xl/workbook.xml"_qs << QByteArray("localSheetId=\"1\"")
        << QByteArray("localSheetId=\"0\"") << u"of sheet \"封面\" refers to \"名单\""_qs;
    QTest::newRow("shared string out of range")
        << u"formulas.xlsx"_qs << u"xl/worksheets/sheet1.xml"_qs
        << QByteArray("<c r=\"G1\" s=\"1\" t=\"s\"><v>6</v>")
        << QByteArray("<c r=\"G1\" s=\"1\" t=\"s\"><v>60</v>") << u"G1: shared string 60"_qs;
    QTest::newRow("style out of range")
        << u"formulas.xlsx"_qs << u"xl/worksheets/sheet1.xml"_qs << QByteArray("<c r=\"A2\" s=\"0\"")
        << QByteArray("<c r=\"A2\" s=\"99\"") << u"A2: style 99 out of range"_qs;
    QTest::newRow("shared formula without master")
        << u"formulas.xlsx"_qs << u"xl/worksheets/sheet1.xml"_qs
        << QByteArray("<f t=\"shared\" ref=\"C2:C5\" si=\"0\">A2+B2</f>") << QByteArray("<f>A2+B2</f>")
        << u"C3: shared formula 0 has no master"_qs;
    QTest::newRow("inline string and value")
        << u"merged_borders.xlsx"_qs << u"xl/worksheets/sheet1.xml"_qs << QByteArray("</is></c>")
        << QByteArray("</is><v>1</v></c>") << u"A1: both an inline string and a value"_qs;
    QTest::newRow("table name repeated")
        << u"table.xlsx"_qs << u"xl/worksheets/sheet1.xml"_qs << QByteArray("</tableParts>")
        << QByteArray("</tableParts>") << QString(); // placeholder replaced below
}

void TestFileHelpers::packageCheckFindsFaults()
{
    QFETCH(QString, file);
    QFETCH(QString, part);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);

    QByteArray package = readAll(xlsxFixturePath(file));
    if (problem.isEmpty()) {
        // Two tables with one name: a second table part copied from the first,
        // with a fresh id, listed on the sheet.
        ooxml::ZipReader reader;
        ooxml::EngineError error;
        QVERIFY(reader.open(package, &error));
        QString tablePart;
        for (const auto& e : reader.entries()) {
            if (e.name.startsWith(u"xl/tables/"_qs))
                tablePart = e.name;
        }
        QVERIFY(!tablePart.isEmpty());
        QByteArray table = *reader.read(reader.indexOf(tablePart), &error);
        table = QByteArray(table).replace(QByteArray("id=\"1\""), QByteArray("id=\"7\""));
        ooxml::ZipWriter writer;
        for (int i = 0; i < reader.entries().size(); ++i) {
            const QString name = reader.entries()[i].name;
            QByteArray data = *reader.read(i, &error);
            if (name == u"xl/worksheets/_rels/sheet1.xml.rels"_qs)
                data.replace("</Relationships>",
                             "<Relationship Id=\"rIdT2\" Type=\"http://schemas.openxmlformats.org/"
                             "officeDocument/2006/relationships/table\" Target=\"/xl/tables/copy.xml\"/>"
                             "</Relationships>");
            if (name == u"xl/worksheets/sheet1.xml"_qs)
                data.replace("</tableParts>",
                             "<tablePart xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                             "2006/relationships\" r:id=\"rIdT2\"/></tableParts>");
            if (name == u"[Content_Types].xml"_qs)
                data.replace("</Types>",
                             "<Override PartName=\"/xl/tables/copy.xml\" ContentType=\"application/"
                             "vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/></Types>");
            writer.addFile(name, data);
        }
        writer.addFile(u"xl/tables/copy.xml"_qs, table);
        package = *writer.finish(&error);
        problem = u"table name .* repeated"_qs;
    } else {
        package = withPart(package, part, [&](QByteArray data) {
            return from.isEmpty() ? QByteArray() : replaced(data, from.constData(), to.constData());
        });
    }
    const QStringList problems = checkPackage(package);
    const QRegularExpression pattern(problem);
    bool found = false;
    for (const QString& p : problems)
        found = found || p.contains(pattern);
    if (!found)
        QCOMPARE(problems, QStringList{problem});
}

QTEST_MAIN(TestFileHelpers)
#include "test_FileHelpers.moc"
