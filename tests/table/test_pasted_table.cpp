#include "table/Keyword.h"
#include "table/PastedTable.h"

#include <QTest>

namespace {

// A row as "name=value" per field, 关键词 left out; absent fields do not appear.
QStringList describe(const PastedRow& row)
{
    QStringList out;
    for (const auto& [name, value] : row.fields()) {
        if (name != KeywordField)
            out.append(name + u'=' + value.toString());
    }
    return out;
}

QList<QStringList> describe(const PastedTable& table)
{
    QList<QStringList> out;
    for (const PastedRow& row : table.rows)
        out.append(describe(row));
    return out;
}

} // namespace

class TestPastedTable : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void keywords_data();
    void keywords();
    void rebuildKeywords();
    void keywordColumnShowsKeywords();
    void fieldOrder();
    void rowWithoutPaste();
    void copiesAreIndependent();
    void visitAgreesWithLookups_data() { parse_data(); }
    void visitAgreesWithLookups();
    void visitTellsPastedFromSet();
};

using Rows = QList<QStringList>;

void TestPastedTable::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("empty") << QString() << QStringList() << Rows();
    QTest::newRow("only breaks") << u"\n\r\n\r"_qs << QStringList() << Rows();
    QTest::newRow("titles only") << u"姓名\t学号"_qs << QStringList{u"姓名"_qs, u"学号"_qs} << Rows();
    QTest::newRow("plain") << u"姓名\t学号\n张三\t01\n李四\t02\n"_qs << QStringList{u"姓名"_qs, u"学号"_qs}
                           << Rows{{u"姓名=张三"_qs, u"学号=01"_qs}, {u"姓名=李四"_qs, u"学号=02"_qs}};
    QTest::newRow("values kept as pasted") << u"a\tb\n 007 \t2024-01-02"_qs << QStringList{u"a"_qs, u"b"_qs}
                                           << Rows{{u"a= 007 "_qs, u"b=2024-01-02"_qs}};
    QTest::newRow("one BOM dropped") << u"\uFEFFa\n1"_qs << QStringList{u"a"_qs} << Rows{{u"a=1"_qs}};
    QTest::newRow("second BOM kept") << u"\uFEFF\uFEFFa"_qs << QStringList{u"\uFEFFa"_qs} << Rows();
    QTest::newRow("CR LF and lone CR") << u"a\tb\r\n1\t2\r3\t4\r\n"_qs << QStringList{u"a"_qs, u"b"_qs}
                                       << Rows{{u"a=1"_qs, u"b=2"_qs}, {u"a=3"_qs, u"b=4"_qs}};
    QTest::newRow("CR CR is an empty line")
        << u"a\r\r1\r\n\r\n2"_qs << QStringList{u"a"_qs} << Rows{{u"a=1"_qs}, {u"a=2"_qs}};
    QTest::newRow("empty lines skipped")
        << u"\n\na\n\n1\n\n\n2\n\n"_qs << QStringList{u"a"_qs} << Rows{{u"a=1"_qs}, {u"a=2"_qs}};
    QTest::newRow("tab-only line") << u"a\tb\tc\n\t\t\n"_qs << QStringList{u"a"_qs, u"b"_qs, u"c"_qs}
                                   << Rows{{u"a="_qs, u"b="_qs, u"c="_qs}};
    QTest::newRow("space-only line") << u"a\tb\n   \n"_qs << QStringList{u"a"_qs, u"b"_qs}
                                     << Rows{{u"a=   "_qs}};
    QTest::newRow("short line: trailing fields absent")
        << u"a\tb\tc\n1\n4\t\n"_qs << QStringList{u"a"_qs, u"b"_qs, u"c"_qs}
        << Rows{{u"a=1"_qs}, {u"a=4"_qs, u"b="_qs}};
    QTest::newRow("long line: extra cells dropped")
        << u"a\tb\n1\t2\t3\t\"4\n5\"\n6"_qs << QStringList{u"a"_qs, u"b"_qs}
        << Rows{{u"a=1"_qs, u"b=2"_qs}, {u"a=6"_qs}};
    QTest::newRow("empty title") << u"\tb\nx\ty"_qs << QStringList{QString(), u"b"_qs}
                                 << Rows{{u"=x"_qs, u"b=y"_qs}};
    QTest::newRow("titles A A A") << u"A\tA\tA\n1\t2\t3"_qs << QStringList{u"A"_qs, u"A_1"_qs, u"A_2"_qs}
                                  << Rows{{u"A=1"_qs, u"A_1=2"_qs, u"A_2=3"_qs}};
    QTest::newRow("titles A A_1 A") << u"A\tA_1\tA"_qs << QStringList{u"A"_qs, u"A_1"_qs, u"A_1_1"_qs}
                                    << Rows();
    // A later title that collides with a renamed one must not share its column.
    QTest::newRow("titles A A A_1") << u"A\tA\tA_1\n1\t2\t3"_qs
                                    << QStringList{u"A"_qs, u"A_1"_qs, u"A_1_1"_qs}
                                    << Rows{{u"A=1"_qs, u"A_1=2"_qs, u"A_1_1=3"_qs}};
    QTest::newRow("titles 姓名 x3") << u"姓名\t姓名\t姓名"_qs
                                    << QStringList{u"姓名"_qs, u"姓名_1"_qs, u"姓名_2"_qs} << Rows();
    QTest::newRow("quoted with break and doubled quotes")
        << u"a\tb\n\"x\ny \"\"q\"\"\"\t2\n3\t4"_qs << QStringList{u"a"_qs, u"b"_qs}
        << Rows{{u"a=x\ny \"q\""_qs, u"b=2"_qs}, {u"a=3"_qs, u"b=4"_qs}};
    QTest::newRow("quoted with tab") << u"a\tb\n\"x\ty\"\t2"_qs << QStringList{u"a"_qs, u"b"_qs}
                                     << Rows{{u"a=x\ty"_qs, u"b=2"_qs}};
    QTest::newRow("quoted, spaces before tab dropped")
        << u"a\tb\n\"x\"  \t2\n\"y\" \n"_qs << QStringList{u"a"_qs, u"b"_qs}
        << Rows{{u"a=x"_qs, u"b=2"_qs}, {u"a=y"_qs}};
    QTest::newRow("quoted at end of text") << u"a\n\"x\""_qs << QStringList{u"a"_qs} << Rows{{u"a=x"_qs}};
    QTest::newRow("quoted empty") << u"a\tb\n\"\"\t1"_qs << QStringList{u"a"_qs, u"b"_qs}
                                  << Rows{{u"a="_qs, u"b=1"_qs}};
    QTest::newRow("quote followed by other text stays")
        << u"a\tb\n\"x\"y\"\t2"_qs << QStringList{u"a"_qs, u"b"_qs} << Rows{{u"a=x\"y"_qs, u"b=2"_qs}};
    QTest::newRow("quote inside unquoted cell")
        << u"a\tb\nx\"y\t\"\"z"_qs << QStringList{u"a"_qs, u"b"_qs} << Rows{{u"a=x\"y"_qs, u"b=\"z"_qs}};
    QTest::newRow("unclosed quote swallows the rest")
        << u"a\tb\n1\t\"x\"\"y\n2\t3\n"_qs << QStringList{u"a"_qs, u"b"_qs}
        << Rows{{u"a=1"_qs, u"b=x\"\"y\n2\t3\n"_qs}};
    QTest::newRow("unclosed quote in first cell")
        << u"a\tb\n\"x\t1\n2"_qs << QStringList{u"a"_qs, u"b"_qs} << Rows{{u"a=x\t1\n2"_qs}};
    QTest::newRow("quoted title") << u"\"姓\n名\"\tb\n1\t2"_qs << QStringList{u"姓\n名"_qs, u"b"_qs}
                                  << Rows{{u"姓\n名=1"_qs, u"b=2"_qs}};
}

void TestPastedTable::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    QFETCH(Rows, rows);

    const PastedTable table = ParsePastedTable(text);
    QCOMPARE(table.titles, titles);
    QCOMPARE(describe(table), rows);
}

void TestPastedTable::keywords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QStringList>("keywords");

    QTest::newRow("default column") << u"学号\t姓名\n1\t张三\n2\t李四"_qs << u"姓名"_qs
                                    << QStringList{u"张三|zhangsan|zs"_qs, u"李四|lisi|ls"_qs};
    QTest::newRow("other column") << u"学号\t姓名\nA1\t张三"_qs << u"学号"_qs << QStringList{u"A1|A1|A1"_qs};
    QTest::newRow("missing key cell") << u"学号\t姓名\n1\n2\t\n3\t王五"_qs << u"姓名"_qs
                                      << QStringList{QString(), QString(), u"王五|wangwu|ww"_qs};
    QTest::newRow("tab-only line") << u"姓名\t学号\n\t\n"_qs << u"姓名"_qs << QStringList{QString()};
    QTest::newRow("no such title") << u"姓名\n张三"_qs << u"名字"_qs << QStringList{QString()};
    QTest::newRow("title with a space is another column")
        << u" 姓名\n张三"_qs << u"姓名"_qs << QStringList{QString()};
    QTest::newRow("key column not trimmed")
        << u" 姓名\n张三"_qs << u" 姓名"_qs << QStringList{u"张三|zhangsan|zs"_qs};
    QTest::newRow("first of repeated titles")
        << u"姓名\t姓名\n张三\t李四"_qs << u"姓名"_qs << QStringList{u"张三|zhangsan|zs"_qs};
}

void TestPastedTable::keywords()
{
    QFETCH(QString, text);
    QFETCH(QString, keyColumn);
    QFETCH(QStringList, keywords);

    const PastedTable table = ParsePastedTable(text, keyColumn);
    QStringList got;
    for (const PastedRow& row : table.rows) {
        QVERIFY(row.contains(KeywordField));
        QCOMPARE(row.text(KeywordField), row.keyword());
        got.append(row.keyword());
    }
    QCOMPARE(got, keywords);
}

void TestPastedTable::rebuildKeywords()
{
    PastedTable table = ParsePastedTable(u"姓名\t学号\n张三\tA1"_qs);
    RebuildKeywords(table, u"学号"_qs);
    QCOMPARE(table.rows[0].keyword(), u"A1|A1|A1"_qs);
    RebuildKeywords(table, u"无此列"_qs);
    QCOMPARE(table.rows[0].keyword(), QString());
    QVERIFY(FilterRows(table.rows, u"A"_qs).isEmpty());
}

void TestPastedTable::keywordColumnShowsKeywords()
{
    PastedTable table = ParsePastedTable(u"关键词\t姓名\n旧值\t张三"_qs);
    PastedRow& row = table.rows[0];
    QCOMPARE(row.names(), (QStringList{u"关键词"_qs, u"姓名"_qs}));
    QCOMPARE(row.text(KeywordField), u"张三|zhangsan|zs"_qs);
    QVERIFY(row.remove(KeywordField));
    QCOMPARE(row.names(), QStringList{u"姓名"_qs});
}

void TestPastedTable::fieldOrder()
{
    PastedTable table = ParsePastedTable(u"姓名\t备注\t班级\n张三\t旧\t一班\n李四"_qs);
    PastedRow& full = table.rows[0];
    QCOMPARE(full.names(), (QStringList{u"姓名"_qs, u"备注"_qs, u"班级"_qs, u"关键词"_qs}));

    // An existing field keeps its place; a new one goes to the end.
    full.set(u"备注"_qs, u"新"_qs);
    full.set(u"选择"_qs, true);
    full.set(u"投票数"_qs, 3);
    full.set(u"选择"_qs, false);
    QCOMPARE(full.names(),
             (QStringList{u"姓名"_qs, u"备注"_qs, u"班级"_qs, u"关键词"_qs, u"选择"_qs, u"投票数"_qs}));
    QCOMPARE(full.value(u"备注"_qs), QVariant(u"新"_qs));
    QCOMPARE(full.value(u"选择"_qs), QVariant(false));
    QCOMPARE(full.value(u"投票数"_qs), QVariant(3));

    // A short line lacks 备注: setting it adds it at the end.
    PastedRow& shortRow = table.rows[1];
    QVERIFY(!shortRow.contains(u"备注"_qs));
    QCOMPARE(shortRow.value(u"备注"_qs), QVariant());
    shortRow.set(u"备注"_qs, u"x"_qs);
    QCOMPARE(shortRow.names(), (QStringList{u"姓名"_qs, u"关键词"_qs, u"备注"_qs}));

    QVERIFY(full.remove(u"班级"_qs));
    QVERIFY(!full.contains(u"班级"_qs));
    QVERIFY(!full.remove(u"班级"_qs));
    QCOMPARE(full.size(), 5);
    full.set(u"班级"_qs, u"二班"_qs);
    QCOMPARE(full.names().indexOf(u"班级"_qs), 2);
}

void TestPastedTable::rowWithoutPaste()
{
    PastedRow row;
    QVERIFY(row.isEmpty());
    row.set(u"姓名"_qs, u"王五"_qs);
    row.set(u"权重"_qs, 0.5);
    row.set(u"姓名"_qs, u"赵六"_qs);
    QCOMPARE(row.names(), (QStringList{u"姓名"_qs, u"权重"_qs}));
    QCOMPARE(row.text(u"姓名"_qs), u"赵六"_qs);
}

void TestPastedTable::copiesAreIndependent()
{
    PastedTable table = ParsePastedTable(u"姓名\n张三"_qs);
    PastedRow copy = table.rows[0];
    copy.remove(KeywordField);
    copy.set(u"姓名"_qs, u"改"_qs);
    QCOMPARE(table.rows[0].text(u"姓名"_qs), u"张三"_qs);
    QCOMPARE(table.rows[0].keyword(), u"张三|zhangsan|zs"_qs);
    QCOMPARE(copy.names(), QStringList{u"姓名"_qs});
}

namespace {

// Every field the visit gives must be the one value() and text() give, in the
// order of names().
void compareVisitWithLookups(const PastedRow& row)
{
    QStringList names;
    row.forEachField([&](const PastedField& field) {
        names.append(field.name);
        QCOMPARE(field.toVariant(), row.value(field.name));
        if (!field.value)
            QCOMPARE(field.text.toString(), row.text(field.name));
    });
    QCOMPARE(names, row.names());
}

} // namespace

void TestPastedTable::visitAgreesWithLookups()
{
    QFETCH(QString, text);

    const PastedTable table = ParsePastedTable(text, u"b"_qs);
    for (const PastedRow& row : table.rows) {
        compareVisitWithLookups(row);
        if (QTest::currentTestFailed())
            return;
        // The same with fields replaced, removed and added by a page.
        PastedRow changed = row;
        const QStringList names = changed.names();
        if (!names.isEmpty())
            changed.set(names.first(), 2.5);
        if (names.size() > 1)
            changed.remove(names.at(1));
        changed.set(u"备注"_qs, u"新"_qs);
        compareVisitWithLookups(changed);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestPastedTable::visitTellsPastedFromSet()
{
    PastedTable table = ParsePastedTable(u"姓名\t备注\t班级\n张三\t\"旧\"\"说\"\"\"\t一班\n"_qs);
    PastedRow& row = table.rows[0];
    row.set(u"班级"_qs, u"二班"_qs);
    row.set(u"投票数"_qs, 3);

    QStringList seen;
    row.forEachField([&seen](const PastedField& field) {
        seen.append(
            field.name
            + (field.value ? u"=value:"_qs + field.value->toString() : u"=text:"_qs + field.text.toString()));
    });
    QCOMPARE(seen,
             (QStringList{u"姓名=text:张三"_qs, u"备注=text:旧\"说\""_qs, u"班级=value:二班"_qs,
                          u"关键词=text:张三|zhangsan|zs"_qs, u"投票数=value:3"_qs}));
}

QTEST_GUILESS_MAIN(TestPastedTable)
#include "test_pasted_table.moc"
