// The compiled pinyin tables against the text tables they are built from: every
// character and every phrase of resources/pinyin/ must convert to the readings
// the text gives, through the same conversion the program uses.
#include "table/Pinyin.h"
#include "table/PinyinTables.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>

namespace {

QString tableText(const char* name)
{
    QFile file(QStringLiteral(ORVANE_TEST_DATA "/../../resources/pinyin/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool inKeptRange(char16_t c)
{
    return c == 0x3007 || (c >= 0x3400 && c <= 0x9FA4);
}

} // namespace

class TestPinyinTables : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCharacter();
    void everyPhrase();
    void phrasesAreSortedAndUnique();

private:
    QHash<char16_t, QString> m_chars;
    QStringList m_syllables;
};

void TestPinyinTables::initTestCase()
{
    const QString text = tableText("chars.txt");
    QVERIFY2(!text.isEmpty(), "resources/pinyin/chars.txt not found");
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        QVERIFY(tab > 0);
        const QString syllable = line.left(tab).toString();
        m_syllables.append(syllable);
        for (QChar c : line.mid(tab + 1))
            m_chars.insert(c.unicode(), syllable);
    }
    QVERIFY(m_chars.size() > 20000);
}

void TestPinyinTables::everyCharacter()
{
    QCOMPARE(kPinyinTables.syllableCount, int(m_syllables.size()));
    int withReading = 0;
    // Every UTF-16 unit: those of the text table give their reading, all others
    // (outside the kept range or without a reading) are copied unchanged.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto c = char16_t(u);
        const QString one(QChar{c});
        const auto found = m_chars.constFind(c);
        if (found == m_chars.cend()) {
            if (PinyinFull(one) != one)
                QFAIL(qPrintable(QStringLiteral("U+%1 has no reading in chars.txt but gives %2")
                                     .arg(quint32(u), 4, 16, QLatin1Char('0'))
                                     .arg(PinyinFull(one))));
            continue;
        }
        QVERIFY(inKeptRange(c));
        ++withReading;
        if (PinyinFull(one) != *found || PinyinInitials(one) != found->left(1))
            QFAIL(qPrintable(QStringLiteral("%1: %2 / %3, chars.txt has %4")
                                 .arg(one, PinyinFull(one), PinyinInitials(one), *found)));
    }
    QCOMPARE(withReading, int(m_chars.size()));
}

void TestPinyinTables::everyPhrase()
{
    const QString text = tableText("phrases.txt");
    QVERIFY2(!text.isEmpty(), "resources/pinyin/phrases.txt not found");
    const QSet<QString> known(m_syllables.cbegin(), m_syllables.cend());
    int used = 0;
    int unusable = 0;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        QVERIFY(tab >= 2 && tab <= 5);
        const QString phrase = line.left(tab).toString();
        const QStringList syllables = line.mid(tab + 1).toString().split(u' ');
        QCOMPARE(syllables.size(), phrase.size());
        // A phrase read with a syllable that no character has as its most
        // common reading (发嗲 fa dia) is not used.
        if (!std::all_of(syllables.cbegin(), syllables.cend(),
                         [&](const QString& s) { return known.contains(s); })) {
            ++unusable;
            continue;
        }
        ++used;
        // The whole text is the one longest phrase, so it takes the phrase's
        // readings whatever shorter phrases lie inside it.
        QString full;
        QString initials;
        for (const QString& s : syllables) {
            full += s;
            initials += s.front();
        }
        if (PinyinFull(phrase) != full || PinyinInitials(phrase) != initials)
            QFAIL(qPrintable(QStringLiteral("%1: %2 / %3, phrases.txt has %4")
                                 .arg(phrase, PinyinFull(phrase), PinyinInitials(phrase), full)));
    }
    QCOMPARE(kPinyinTables.phraseCount, used);
    qInfo("%d phrases used, %d left out", used, unusable);
}

void TestPinyinTables::phrasesAreSortedAndUnique()
{
    // With the count above, strictly ascending texts mean the compiled table
    // holds exactly the phrases of the text table.
    const PinyinTables& t = kPinyinTables;
    QVERIFY(t.phraseCount > 0);
    for (int i = 0; i + 1 < t.phraseCount; ++i) {
        const QStringView a(t.phraseText + t.phraseStart[i], t.phraseStart[i + 1] - t.phraseStart[i]);
        const QStringView b(t.phraseText + t.phraseStart[i + 1], t.phraseStart[i + 2] - t.phraseStart[i + 1]);
        if (!(a < b))
            QFAIL(qPrintable(QStringLiteral("%1 before %2").arg(a, b)));
    }
}

QTEST_GUILESS_MAIN(TestPinyinTables)
#include "test_pinyin_tables.moc"
