// Filling the registration form with data rows: one document with every row, one
// document per row in a ZIP, the per-row file names, and the results read back
// through the engine and through python-docx.

#include "WordTemplateSupport.h"

#include "TemplateGenerators/DataWorkbook.h"
#include "TemplateGenerators/DocumentGeneration.h"

#include <QBuffer>
#include <QImage>
#include <QSet>
#include <QtTest>

using ooxml::DocumentRecord;
using ooxml::DocumentValue;

Q_DECLARE_METATYPE(ooxml::DocumentValue)

namespace {

DocumentRecord person(const DocumentValue& serial, const QString& name)
{
    return DocumentRecord{
        {u"序号"_qs, serial}, {u"姓名"_qs, DocumentValue(name)}, {u"性别"_qs, DocumentValue(u"女"_qs)}};
}

QList<DocumentRecord> people(int n)
{
    QList<DocumentRecord> rows;
    for (int i = 1; i <= n; ++i)
        rows.append(person(DocumentValue(double(i)), u"人%1"_qs.arg(i)));
    setNextFlags(rows);
    return rows;
}

// The names in the order the document holds them.
QStringList namesIn(const QByteArray& docx, int n)
{
    const QString xml = QString::fromUtf8(documentXml(docx));
    QList<QPair<qsizetype, QString>> found;
    for (int i = 1; i <= n; ++i) {
        const QString name = u"人%1<"_qs.arg(i);
        for (qsizetype at = xml.indexOf(name); at >= 0; at = xml.indexOf(name, at + 1))
            found.append({at, name.chopped(1)});
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& f : found)
        out << f.second;
    return out;
}

int pageBreaks(const QByteArray& docx)
{
    return countOf(documentXml(docx), "w:type=\"page\"");
}

QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return b.data();
}

} // namespace

class TestWordTemplateGeneration : public QObject {
    Q_OBJECT

private slots:
    void allRowsInOrderWithBreaksBetween_data();
    void allRowsInOrderWithBreaksBetween();
    void perRowArchive();
    void perRowNamesRepeatAndSanitise();
    void perRowStopsAtMissingName_data();
    void perRowStopsAtMissingName();
    void perRowLeavesRowsUnchanged();
    void fileNames_data();
    void fileNames();
    void refusedTemplate();
    void sampleReadBackWithPythonDocx();
    void picturesKeepFormatAndProportions();
    void nothingToFill();
};

void TestWordTemplateGeneration::allRowsInOrderWithBreaksBetween_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("twenty") << 20;
}

void TestWordTemplateGeneration::allRowsInOrderWithBreaksBetween()
{
    QFETCH(int, rows);
    const GenerationResult r = generateAllRows(formTemplate(), people(rows));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QStringList expected;
    for (int i = 1; i <= rows; ++i)
        expected << u"人%1"_qs.arg(i);
    QCOMPARE(namesIn(r.bytes, rows), expected);
    QCOMPARE(pageBreaks(r.bytes), rows - 1); // between records only
    QCOMPARE(countOf(documentXml(r.bytes), "报名表"), rows);
}

void TestWordTemplateGeneration::perRowArchive()
{
    const GenerationResult r = generatePerRow(formTemplate(), people(3), u"序号"_qs);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(zipNames(r.bytes), (QStringList{u"1.docx"_qs, u"2.docx"_qs, u"3.docx"_qs}));
    QCOMPARE(r.entryNames, zipNames(r.bytes));
    for (int i = 1; i <= 3; ++i) {
        const QByteArray doc = zipEntry(r.bytes, u"%1.docx"_qs.arg(i));
        QCOMPARE(namesIn(doc, 3), QStringList{u"人%1"_qs.arg(i)});
        QCOMPARE(pageBreaks(doc), 0); // one record, nothing after it
    }
}

void TestWordTemplateGeneration::perRowNamesRepeatAndSanitise()
{
    QList<DocumentRecord> rows{
        person(DocumentValue(5.0), u"甲"_qs),
        person(DocumentValue(5.0), u"乙"_qs),
        person(DocumentValue(u"5"_qs), u"丙"_qs),
        person(DocumentValue(u"a/b:c"_qs), u"丁"_qs),
        person(DocumentValue(u"0"_qs), u"戊"_qs), // the text 0 names a file
        person(DocumentValue(u"X"_qs), u"己"_qs),
        person(DocumentValue(u"x"_qs), u"庚"_qs), // same name on Windows
        person(DocumentValue(u"5_1"_qs), u"辛"_qs), // taken by a repeat already
    };
    setNextFlags(rows);
    const GenerationResult r = generatePerRow(formTemplate(), rows, u"序号"_qs);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(zipNames(r.bytes),
             (QStringList{u"5.docx"_qs, u"5_1.docx"_qs, u"5_2.docx"_qs, u"a_b_c.docx"_qs, u"0.docx"_qs,
                          u"X.docx"_qs, u"x_1.docx"_qs, u"5_1_1.docx"_qs}));
    // Nothing overwritten: each entry holds its own row.
    QVERIFY(documentXml(zipEntry(r.bytes, u"5.docx"_qs)).contains("甲"));
    QVERIFY(documentXml(zipEntry(r.bytes, u"5_1.docx"_qs)).contains("乙"));
    QVERIFY(documentXml(zipEntry(r.bytes, u"5_2.docx"_qs)).contains("丙"));
    QVERIFY(documentXml(zipEntry(r.bytes, u"x_1.docx"_qs)).contains("庚"));
}

void TestWordTemplateGeneration::perRowStopsAtMissingName_data()
{
    QTest::addColumn<DocumentValue>("value"); // row 2's 序号
    QTest::addColumn<QString>("nameColumn");
    QTest::addColumn<int>("failedRow"); // 0: passes
    QTest::newRow("empty text") << DocumentValue(QString()) << u"序号"_qs << 2;
    QTest::newRow("number 0") << DocumentValue(0.0) << u"序号"_qs << 2;
    QTest::newRow("false") << DocumentValue(false) << u"序号"_qs << 2;
    QTest::newRow("nothing") << DocumentValue() << u"序号"_qs << 2;
    QTest::newRow("only dots and spaces") << DocumentValue(u" .. "_qs) << u"序号"_qs << 2;
    QTest::newRow("text 0 passes") << DocumentValue(u"0"_qs) << u"序号"_qs << 0;
    QTest::newRow("true names a file") << DocumentValue(true) << u"序号"_qs << 0;
    QTest::newRow("title with a trailing space") << DocumentValue(2.0) << u"序号 "_qs << 1;
    QTest::newRow("no such column") << DocumentValue(2.0) << u"编号"_qs << 1;
    QTest::newRow("picture") << DocumentValue(ooxml::PictureValue{pngOf(4, 4), u"image/png"_qs, 4, 4})
                             << u"序号"_qs << 2;
}

void TestWordTemplateGeneration::perRowStopsAtMissingName()
{
    QFETCH(DocumentValue, value);
    QFETCH(QString, nameColumn);
    QFETCH(int, failedRow);
    QList<DocumentRecord> rows = people(3);
    rows[1].insert_or_assign(u"序号"_qs, value);
    const GenerationResult r = generatePerRow(formTemplate(), rows, nameColumn);
    if (failedRow == 0) {
        QVERIFY2(r.ok(), qPrintable(r.detail));
        QCOMPARE(zipNames(r.bytes).size(), 3);
        return;
    }
    QCOMPARE(r.failure, GenerationResult::Failure::MissingName);
    QCOMPARE(r.row, failedRow);
    QVERIFY(r.bytes.isEmpty()); // nothing to save, not even the rows done
}

void TestWordTemplateGeneration::perRowLeavesRowsUnchanged()
{
    const QList<DocumentRecord> rows = people(3);
    QList<DocumentRecord> broken = rows;
    broken[2].insert_or_assign(u"序号"_qs, DocumentValue(0.0));
    QCOMPARE(generatePerRow(formTemplate(), broken, u"序号"_qs).failure,
             GenerationResult::Failure::MissingName);
    QVERIFY(broken[0].at(u"next"_qs).boolean());
    // After a failed per-row run the single document still separates all records.
    const GenerationResult all = generateAllRows(formTemplate(), broken);
    QVERIFY(all.ok());
    QCOMPARE(pageBreaks(all.bytes), 2);
}

void TestWordTemplateGeneration::fileNames_data()
{
    QTest::addColumn<DocumentValue>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("number") << DocumentValue(13800138000.0) << u"13800138000"_qs;
    QTest::newRow("decimal") << DocumentValue(2.5) << u"2.5"_qs;
    QTest::newRow("reserved characters")
        << DocumentValue(u"a\\b/c:d*e?f\"g<h>i|j"_qs) << u"a_b_c_d_e_f_g_h_i_j"_qs;
    QTest::newRow("control characters") << DocumentValue(u"a\tb\nc"_qs) << u"a_b_c"_qs;
    QTest::newRow("dots and spaces trimmed") << DocumentValue(u" ..张三. "_qs) << u"张三"_qs;
    QTest::newRow("inner spaces kept") << DocumentValue(u"张 三"_qs) << u"张 三"_qs;
    QTest::newRow("only a dot") << DocumentValue(u"."_qs) << QString();
    QTest::newRow("empty") << DocumentValue(QString()) << QString();
    QTest::newRow("zero") << DocumentValue(0.0) << QString();
    QTest::newRow("text zero") << DocumentValue(u"0"_qs) << u"0"_qs;
    QTest::newRow("true") << DocumentValue(true) << u"true"_qs;
}

void TestWordTemplateGeneration::fileNames()
{
    QFETCH(DocumentValue, value);
    QFETCH(QString, name);
    QCOMPARE(perRowFileName(&value), name);
    QCOMPARE(perRowFileName(nullptr), QString());
}

void TestWordTemplateGeneration::refusedTemplate()
{
    const QByteArray unmatched = readWhole(QStringLiteral(ORVANE_TEST_DATA "/docx/refuse_unmatched.docx"));
    GenerationResult r = generateAllRows(unmatched, people(2));
    QCOMPARE(r.failure, GenerationResult::Failure::Refused);
    QCOMPARE(r.error.code, ooxml::ErrorCode::UnmatchedOpeningTag);
    QCOMPARE(r.error.subject, u"{#loop}"_qs);
    r = generatePerRow(unmatched, people(2), u"序号"_qs);
    QCOMPARE(r.failure, GenerationResult::Failure::Refused);
    r = generateAllRows(QByteArray("not a document"), people(2));
    QCOMPARE(r.error.code, ooxml::ErrorCode::NotZip);
}

// The sample's two files filled together, read by another program.
void TestWordTemplateGeneration::sampleReadBackWithPythonDocx()
{
    ooxml::EngineError error;
    const std::optional<DataTable> table = readDataWorkbook(sampleFile(u"表格数据.xlsx"_qs), &error);
    QVERIFY2(table, qPrintable(error.detail));
    QCOMPARE(table->rows.size(), 9);
    const GenerationResult r = generateAllRows(sampleFile(u"文档模板.docx"_qs), table->rows);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    SKIP_SECOND_READER_UNDER_WINE();
    const QStringList lines = readWithPythonDocx(r.bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(u"P:报名表"_qs).size(), 9);
    QCOMPARE(lines.filter(QRegularExpression(u"^I:90x120 image/png /word/media/"_qs)).size(), 9);
    QVERIFY(lines.contains(u"C:林晓文"_qs));
    QVERIFY(lines.contains(u"C:何静怡"_qs));
    QVERIFY(lines.contains(u"C:1996-02-18"_qs));
    QCOMPARE(lines.filter(u"C:毕业时间"_qs).size(), 9);
    QCOMPARE(lines.filter(u"C:联系电话"_qs).size(), 9);
    QCOMPARE(lines.value(lines.indexOf(u"C:联系电话"_qs) + 1), u"C:"_qs); // a column the data lacks
    QVERIFY(lines.indexOf(u"C:林晓文"_qs) < lines.indexOf(u"C:何静怡"_qs));
    // No tag is left, {联系电话} rendered empty.
    QVERIFY2(lines.filter(u"{"_qs).isEmpty(), qPrintable(lines.filter(u"{"_qs).join(u" | "_qs)));
    QCOMPARE(pageBreaks(r.bytes), 8);

    const GenerationResult zip = generatePerRow(sampleFile(u"文档模板.docx"_qs), table->rows, u"姓名"_qs);
    QVERIFY2(zip.ok(), qPrintable(zip.detail));
    QCOMPARE(zipNames(zip.bytes).first(), u"林晓文.docx"_qs);
    const QStringList one = readWithPythonDocx(zipEntry(zip.bytes, u"林晓文.docx"_qs))
                                .split(QLatin1Char('\n'));
    QCOMPARE(one.filter(u"P:报名表"_qs).size(), 1);
    QCOMPARE(one.filter(u"I:90x120"_qs).size(), 1);
}

// Pictures keep their own format and proportions inside the 120-pixel box.
void TestWordTemplateGeneration::picturesKeepFormatAndProportions()
{
    QList<DocumentRecord> rows = people(2);
    rows[0].insert_or_assign(u"照片"_qs, DocumentValue(*cellPictureValue(pngOf(300, 400))));
    rows[1].insert_or_assign(u"照片"_qs, DocumentValue(*cellPictureValue(pngOf(400, 100))));
    const GenerationResult r = generateAllRows(formTemplate(), rows);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    SKIP_SECOND_READER_UNDER_WINE();
    const QStringList lines =
        readWithPythonDocx(r.bytes).split(QLatin1Char('\n')).filter(QRegularExpression(u"^I:"_qs));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(u"I:90x120 image/png /word/media/"_qs) && lines[0].endsWith(u".png"_qs),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(u"I:120x30 image/png"_qs), qPrintable(lines[1]));
    const QByteArray xml = documentXml(r.bytes);
    QVERIFY(xml.contains("cx=\"857250\" cy=\"1143000\"")); // 90 x 120 px in EMU
}

void TestWordTemplateGeneration::nothingToFill()
{
    QCOMPARE(generateAllRows(formTemplate(), {}).failure, GenerationResult::Failure::NoData);
    QCOMPARE(generatePerRow(QByteArray(), people(1), u"序号"_qs).failure, GenerationResult::Failure::NoData);
}

QTEST_MAIN(TestWordTemplateGeneration)
#include "test_word_template_generation.moc"
