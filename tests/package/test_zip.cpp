#include "package/Zip.h"

#include <QtTest>

#include <zlib.h>

#include <thread>
#include <vector>

using namespace ooxml;

namespace {

quint16 u16(const QByteArray& b, qsizetype at)
{
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

qsizetype centralOf(const QByteArray& zip, int n)
{
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 1);
    return at;
}

// Rewrites a field of entry n in both headers, at its offset in the central
// record and in the local one.
void patchBothHeaders(QByteArray& zip, int n, int centralAt, int localAt, quint32 value)
{
    const qsizetype central = centralOf(zip, n);
    put32(zip, central + centralAt, value);
    const quint32 local = quint32(uchar(zip[central + 42]) | (uchar(zip[central + 43]) << 8)
                                  | (uchar(zip[central + 44]) << 16) | (uchar(zip[central + 45]) << 24));
    put32(zip, local + localAt, value);
}

// The declared uncompressed size of entry n, and its checksum.
void patchDeclaredSize(QByteArray& zip, int n, quint32 size)
{
    patchBothHeaders(zip, n, 24, 22, size);
}

void patchCrc(QByteArray& zip, int n, quint32 crc)
{
    patchBothHeaders(zip, n, 16, 14, crc);
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

// Rows as a spreadsheet program writes them: numbers, shared-string indices,
// dates and formulas, with the repetition real sheets have.
QByteArray sheetLikeXml(int rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet><sheetData>";
    quint32 seed = 7;
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        seed = seed * 1103515245u + 12345u;
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number((seed >> 8) % 5000)
            + "</v></c><c r=\"B" + n + "\"><v>" + QByteArray::number((seed >> 4) % 100000) + "."
            + QByteArray::number(seed % 97) + "</v></c><c r=\"C" + n + "\" s=\"3\"><v>"
            + QByteArray::number(40000 + (seed >> 20) % 3000) + "</v></c><c r=\"D" + n + "\"><f>B" + n
            + "*2</f><v>" + QByteArray::number((seed >> 3) % 200000) + "</v></c></row>";
    }
    return xml + "</sheetData></worksheet>";
}

void pointAt(z_stream& zs, const QByteArray& in, QByteArray& out)
{
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
}

// What zlib's own inflate makes of a raw deflate stream (a second reader).
QByteArray zlibInflate(const QByteArray& deflated, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return "inflateInit2 failed";
    pointAt(zs, deflated, out);
    const int rc = inflate(&zs, Z_FINISH);
    const qsizetype made = qsizetype(zs.total_out);
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return "inflate stopped with " + QByteArray::number(rc);
    out.truncate(made);
    return out;
}

qsizetype zlibDeflatedSize(const QByteArray& data, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    pointAt(zs, data, out);
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype made = qsizetype(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? made : -1;
}

QByteArray archive(const QList<QPair<QString, QByteArray>>& files,
                   ZipWriter::Method method = ZipWriter::Deflated)
{
    ZipWriter w;
    for (const auto& f : files)
        w.addFile(f.first, f.second, method);
    return *w.finish();
}

} // namespace

class TestZip : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void utf8FlagOnlyForNonAscii();
    void namesReadByInfoZip();
    void rawCopyKeepsCompressedBytes();
    void entriesInArchiveOrder();
    void hostile_data();
    void hostile();
    void entryCountLimit_data();
    void entryCountLimit();
    void deflatedEntriesReadByZlib_data();
    void deflatedEntriesReadByZlib();
    void levelsKeepZlibsSize_data();
    void levelsKeepZlibsSize();
    void crcContinues();
    void deflateOnManyThreads();
};

void TestZip::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("method");
    QTest::newRow("ascii deflate") << u"xl/workbook.xml"_qs << QByteArray("<workbook/>").repeated(50) << 8;
    QTest::newRow("chinese stored") << u"数据表.xlsx"_qs << QByteArray("abc\0def", 7) << 0;
    QTest::newRow("empty") << u"empty.txt"_qs << QByteArray() << 8;
    QByteArray noise(300000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    QTest::newRow("binary 300k") << u"media/image1.png"_qs << noise << 8;
}

void TestZip::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(int, method);
    ZipWriter w;
    w.addFile(name, data, ZipWriter::Method(method));
    ooxml::EngineError error;
    std::optional<QByteArray> zip = w.finish(&error);
    QVERIFY2(zip, qPrintable(error.detail));

    ZipReader r;
    QVERIFY2(r.open(*zip, &error), qPrintable(error.detail));
    QCOMPARE(r.entries().size(), 1);
    QCOMPARE(r.entries()[0].name, name);
    QCOMPARE(r.entries()[0].size, data.size());
    QCOMPARE(r.entries()[0].method, data.isEmpty() ? 0 : method);
    std::optional<QByteArray> back = r.read(0, &error);
    QVERIFY2(back, qPrintable(error.detail));
    QCOMPARE(*back, data);
}

void TestZip::utf8FlagOnlyForNonAscii()
{
    const QByteArray zip = archive({{u"表格.xlsx"_qs, "a"}, {u"plain.xlsx"_qs, "b"}}, ZipWriter::Stored);
    const qsizetype first = centralOf(zip, 0);
    const qsizetype second = centralOf(zip, 1);
    QCOMPARE(u16(zip, first + 8) & 0x0800, 0x0800);
    QCOMPARE(u16(zip, second + 8) & 0x0800, 0);
    QCOMPARE(u16(zip, first + 10), quint16(0));
    // Local headers carry the same flags.
    QCOMPARE(u16(zip, 6) & 0x0800, 0x0800);
}

// Info-ZIP's unzip, a second reader, lists the names as written: Chinese names of
// split outputs came out as question marks before.
void TestZip::namesReadByInfoZip()
{
    const QString unzip = QStandardPaths::findExecutable(u"unzip"_qs);
    if (unzip.isEmpty())
        QSKIP("Info-ZIP's unzip is not installed");
    const QStringList names = {u"表1.xlsx"_qs, u"plain.xlsx"_qs, u"二年级（3）班.xlsx"_qs};
    QList<QPair<QString, QByteArray>> files;
    for (const QString& n : names)
        files.append({n, QByteArray(300, 'x')});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const ZipWriter::Method method : {ZipWriter::Stored, ZipWriter::Deflated}) {
        QFile f(dir.filePath(u"names.zip"_qs));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(archive(files, method));
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
        p.setProcessEnvironment(env);
        p.start(unzip, {u"-Z1"_qs, f.fileName()});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), names);
    }
}

void TestZip::rawCopyKeepsCompressedBytes()
{
    const QByteArray text = QByteArray("<row><c r=\"A1\"><v>1</v></c></row>").repeated(2000);
    const QByteArray zip = archive({{u"xl/worksheets/sheet1.xml"_qs, text}});
    ZipReader r;
    ooxml::EngineError error;
    QVERIFY(r.open(zip, &error));
    std::optional<ZipRawEntry> raw = r.readRaw(0, &error);
    QVERIFY2(raw, qPrintable(error.detail));
    QCOMPARE(raw->method, 8);
    QCOMPARE(raw->size, text.size());
    QVERIFY(raw->data.size() < text.size() / 10);

    ZipWriter w;
    w.addRaw(u"copy.xml"_qs, *raw);
    const QByteArray copy = *w.finish(&error);
    ZipReader r2;
    QVERIFY(r2.open(copy, &error));
    QCOMPARE(r2.entries()[0].compressedSize, qint64(raw->data.size()));
    QCOMPARE(*r2.read(0, &error), text);
}

void TestZip::entriesInArchiveOrder()
{
    const QByteArray zip = archive({{u"z.xml"_qs, "1"}, {u"a.xml"_qs, "2"}, {u"m/名.xml"_qs, "3"}});
    ZipReader r;
    ooxml::EngineError error;
    QVERIFY(r.open(zip, &error));
    QStringList names;
    for (const ZipEntryInfo& e : r.entries())
        names << e.name;
    QCOMPARE(names, QStringList({u"z.xml"_qs, u"a.xml"_qs, u"m/名.xml"_qs}));
    QCOMPARE(r.indexOf(u"m/名.xml"_qs), 2);
    QCOMPARE(r.indexOf(u"missing"_qs), -1);
}

void TestZip::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("failsOnOpen");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("code");
    using C = ErrorCode;

    // 4 MiB of zeros deflate to a few KiB: a bomb once the ratio check starts at 1 MiB.
    ZipWriter bomb;
    bomb.addFile(u"bomb.xml"_qs, QByteArray(4 << 20, '\0'));
    QTest::newRow("bomb ratio") << *bomb.finish() << true << u"implausible compression ratio"_qs
                                << int(C::ArchiveTooLarge);

    QByteArray huge = archive({{u"a.xml"_qs, "small"}}, ZipWriter::Stored);
    patchDeclaredSize(huge, 0, 0xC0000000u);
    QTest::newRow("declares 3 GB") << huge << true << u"too large"_qs << int(C::ArchiveTooLarge);

    // Declares 100 bytes but inflates to 1 MiB: caught after reading 101 bytes.
    QByteArray liar = archive({{u"liar.xml"_qs, QByteArray(1 << 20, 'x')}});
    patchDeclaredSize(liar, 0, 100);
    QTest::newRow("sizes lie") << liar << false << u"liar.xml"_qs << int(C::ArchiveDamaged);

    const QByteArray good = archive({{u"a.xml"_qs, QByteArray("hello").repeated(1000)}, {u"b.xml"_qs, "x"}});
    QTest::newRow("truncated") << good.left(good.size() / 2) << true << u"not a valid ZIP archive"_qs
                               << int(C::ArchiveDamaged);
    QTest::newRow("garbage") << QByteArray("this is not a zip file at all, only text") << true
                             << u"not a valid ZIP archive"_qs << int(C::NotZip);
    QTest::newRow("empty") << QByteArray() << true << u"too short"_qs << int(C::NotZip);

    QByteArray crc = archive({{u"c.xml"_qs, "checksum me"}}, ZipWriter::Stored);
    crc[30 + 5 + 2] = 'X'; // inside the stored data after the 30-byte header and the name
    QTest::newRow("bad checksum") << crc << false << u"c.xml"_qs << int(C::ArchiveDamaged);
    QByteArray deflatedCrc = archive({{u"d.xml"_qs, QByteArray("<row/>").repeated(500)}});
    patchCrc(deflatedCrc, 0, 0x12345678u);
    QTest::newRow("bad checksum, deflated")
        << deflatedCrc << false << u"d.xml fails its checksum"_qs << int(C::ArchiveDamaged);

    // Incompressible bytes, declared twice as long as they are.
    QByteArray shorter = archive({{u"short.xml"_qs, noise(20000, 3)}});
    patchDeclaredSize(shorter, 0, 40000);
    QTest::newRow("shorter than declared")
        << shorter << false << u"short.xml is shorter"_qs << int(C::ArchiveDamaged);
    QByteArray longer = archive({{u"long.xml"_qs, noise(20000, 4)}});
    patchDeclaredSize(longer, 0, 19999);
    QTest::newRow("one byte longer than declared")
        << longer << false << u"long.xml is longer"_qs << int(C::ArchiveDamaged);

    // The deflate stream itself broken: a block of the reserved type 3 right after
    // the 30-byte header and the name.
    QByteArray broken = archive({{u"e.xml"_qs, QByteArray("<c><v>1</v></c>").repeated(300)}});
    broken[30 + 5] = char(0xff);
    QTest::newRow("broken deflate stream")
        << broken << false << u"e.xml is damaged"_qs << int(C::ArchiveDamaged);

    // The same name twice, with different contents (other readers take the last).
    ZipWriter twice;
    twice.addFile(u"xl/worksheets/sheet1.xml"_qs, "first");
    twice.addFile(u"xl/worksheets/sheet1.xml"_qs, "second");
    QTest::newRow("entry twice") << *twice.finish() << true << u"xl/worksheets/sheet1.xml twice"_qs
                                 << int(C::ArchiveDamaged);

    // OLE2 compound files: an old binary workbook, and an Office file encrypted with
    // a password, which keeps its package inside an "EncryptionInfo" stream.
    const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QByteArray xls = ole2 + QByteArray(504, '\0') + QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16)
        + QByteArray(512, '\0');
    QTest::newRow("old xls") << xls << true << u"OLE2"_qs << int(C::OldFormatXls);
    const QByteArray streamName = QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptionInfo"),
                                                          28);
    QByteArray encrypted = ole2 + QByteArray(504, '\0') + streamName + QByteArray(512, '\0');
    QTest::newRow("encrypted") << encrypted << true << u"encrypted"_qs << int(C::Encrypted);
    QTest::newRow("short ole2") << ole2 << true << u"OLE2"_qs << int(C::OldFormatXls);
}

void TestZip::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, failsOnOpen);
    QFETCH(QString, expected);
    QFETCH(int, code);
    ZipLimits limits;
    limits.ratioCheckAbove = 1 << 20;
    ZipReader r;
    ooxml::EngineError error;
    const bool opened = r.open(bytes, &error, limits);
    QCOMPARE(opened, !failsOnOpen);
    if (opened) {
        std::optional<QByteArray> data = r.read(0, &error);
        QVERIFY(!data);
    }
    QVERIFY2(error.detail.contains(expected), qPrintable(error.detail));
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode(code)));
}

void TestZip::entryCountLimit_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at the limit") << 10 << true;
    QTest::newRow("one past") << 11 << false;
}

void TestZip::entryCountLimit()
{
    QFETCH(int, entries);
    QFETCH(bool, accepted);
    ZipWriter w;
    for (int i = 0; i < entries; ++i)
        w.addFile(u"e%1"_qs.arg(i), "x", ZipWriter::Stored);
    ZipLimits limits;
    limits.maxEntries = 10;
    ZipReader r;
    ooxml::EngineError error;
    QCOMPARE(r.open(*w.finish(), &error, limits), accepted);
    if (!accepted) {
        QVERIFY2(error.detail.contains(u"too many entries"_qs), qPrintable(error.detail));
        QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode::ArchiveTooLarge));
    }
}

void TestZip::deflatedEntriesReadByZlib_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    for (int level : {1, 4, 6, 9}) {
        QTest::addRow("sheet xml, level %d", level) << sheetLikeXml(3000) << level;
        QTest::addRow("noise, level %d", level) << noise(70000, quint32(level)) << level;
    }
    QTest::newRow("one byte") << QByteArray("x") << 6;
    QTest::newRow("long run of one byte") << QByteArray(3 << 20, 'a') << 4;
}

void TestZip::deflatedEntriesReadByZlib()
{
    // What the writer compresses, another inflater reads back as it was, with
    // the checksum zlib computes.
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    const std::optional<ZipRawEntry> entry = deflateEntry(data, level);
    QVERIFY(entry);
    QCOMPARE(entry->method, 8);
    QCOMPARE(entry->size, data.size());
    QCOMPARE(entry->crc,
             quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
    QCOMPARE(zlibInflate(entry->data, data.size() + 1), data);

    // And the archive's own reader, through a whole archive.
    ZipWriter w;
    w.addRaw(u"a.xml"_qs, *entry);
    ooxml::EngineError error;
    const std::optional<QByteArray> zip = w.finish(&error);
    QVERIFY2(zip, qPrintable(error.detail));
    ZipReader r;
    QVERIFY2(r.open(*zip, &error), qPrintable(error.detail));
    const std::optional<QByteArray> back = r.read(0, &error);
    QVERIFY2(back, qPrintable(error.detail));
    QCOMPARE(*back, data);
}

void TestZip::levelsKeepZlibsSize_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("level 4, rewritten sheets") << 4;
    QTest::newRow("level 6, the default") << 6;
}

void TestZip::levelsKeepZlibsSize()
{
    // A level gives output no larger than zlib's at the same level, so files the
    // program writes do not grow with the faster compressor.
    QFETCH(int, level);
    const QByteArray xml = sheetLikeXml(20000);
    const std::optional<ZipRawEntry> entry = deflateEntry(xml, level);
    QVERIFY(entry);
    const qsizetype zlibSize = zlibDeflatedSize(xml, level);
    QVERIFY(zlibSize > 0);
    QVERIFY2(entry->data.size() <= zlibSize,
             qPrintable(u"%1 bytes against zlib's %2"_qs.arg(entry->data.size()).arg(zlibSize)));
}

void TestZip::crcContinues()
{
    // A checksum taken in pieces is the checksum of the whole.
    const QByteArray data = noise(100001, 9);
    const quint32 whole = zipCrc32(data);
    QCOMPARE(whole, quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
    quint32 pieces = zipCrc32(data.constData(), 12345);
    pieces = zipCrc32(data.constData() + 12345, data.size() - 12345, pieces);
    QCOMPARE(pieces, whole);
    QCOMPARE(zipCrc32(QByteArray()), quint32(0));
}

void TestZip::deflateOnManyThreads()
{
    // Threads compressing at once (the writer's compressors are shared among
    // them) each get their own data back, at two levels.
    QList<QByteArray> inputs;
    for (int i = 0; i < 6; ++i)
        inputs.append(i % 2 ? noise(50000 + i, quint32(i)) : sheetLikeXml(1500 + 100 * i));
    std::vector<QList<QByteArray>> results(inputs.size());
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < inputs.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 8; ++round) {
                const std::optional<ZipRawEntry> entry = deflateEntry(inputs[i], round % 2 ? 4 : 6);
                results[size_t(i)].append(entry ? zlibInflate(entry->data, inputs[i].size() + 1) : "failed");
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        QCOMPARE(results[size_t(i)].size(), qsizetype(8));
        for (const QByteArray& back : results[size_t(i)])
            QCOMPARE(back, inputs[i]);
    }
}

QTEST_GUILESS_MAIN(TestZip)
#include "test_zip.moc"
