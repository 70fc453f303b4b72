#include "ElectronicRecords/CategorizerLogic.h"
#include "ElectronicRecords/RecordsStorage.h"
#include "shell/Stores.h"

#include "support/FakeHost.h"
#include "support/FolderLink.h"
#include "support/Wine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

void touch(FakeHost& host, const QString& relative)
{
    QVERIFY(host.putFile(relative, "x"));
}

} // namespace

class TestRecordsStorage : public QObject {
    Q_OBJECT

private slots:
    void isRecordImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("jpg upper") << u"a.JPG"_qs << true;
        QTest::newRow("jpeg") << u"合同.jpeg"_qs << true;
        QTest::newRow("png") << u"b.png"_qs << true;
        QTest::newRow("mixed case") << u"b.Png"_qs << true;
        QTest::newRow("gif") << u"c.gif"_qs << false;
        QTest::newRow("no dot") << u"d"_qs << false;
        QTest::newRow("bare extension name") << u"jpg"_qs << false;
        QTest::newRow("only the last dot counts") << u"x.jpg.txt"_qs << false;
        QTest::newRow("dot file") << u".png"_qs << true;
        QTest::newRow("jpg inside") << u"x.jpgx"_qs << false;
    }
    void isRecordImage()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(IsRecordImage(name), image);
    }

    void naturalSort_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("numbers by value") << QStringList{u"10.jpg"_qs, u"2.jpg"_qs, u"1.jpg"_qs}
                                          << QStringList{u"1.jpg"_qs, u"2.jpg"_qs, u"10.jpg"_qs};
        QTest::newRow("digits after han")
            << QStringList{u"张三10"_qs, u"张三2"_qs} << QStringList{u"张三2"_qs, u"张三10"_qs};
        // Case and accents tie: listing order is kept, whichever came first.
        QTest::newRow("ties keep order a A á")
            << QStringList{u"a"_qs, u"A"_qs, u"á"_qs} << QStringList{u"a"_qs, u"A"_qs, u"á"_qs};
        QTest::newRow("ties keep order á a A")
            << QStringList{u"á"_qs, u"a"_qs, u"A"_qs} << QStringList{u"á"_qs, u"a"_qs, u"A"_qs};
        QTest::newRow("case does not lead") << QStringList{u"b"_qs, u"A"_qs, u"c"_qs, u"B"_qs}
                                            << QStringList{u"A"_qs, u"b"_qs, u"B"_qs, u"c"_qs};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void naturalSort()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        NaturalSort(input);
        QCOMPARE(input, expected);
    }

    void naturalCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("2 < 10") << u"2"_qs << u"10"_qs << -1;
        QTest::newRow("a = A") << u"a"_qs << u"A"_qs << 0;
        QTest::newRow("a = á") << u"a"_qs << u"á"_qs << 0;
        QTest::newRow("img9 < IMG10") << u"img9.jpg"_qs << u"IMG10.jpg"_qs << -1;
        QTest::newRow("b > a") << u"b"_qs << u"a"_qs << 1;
        QTest::newRow("张三2 < 张三10") << u"张三2"_qs << u"张三10"_qs << -1;
        QTest::newRow("accent on a capital") << u"Éva"_qs << u"eva"_qs << 0;
    }
    void naturalCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        QCOMPARE(NaturalCompare(a, b), sign);
    }

    // Chinese order whatever the system's locale: Han by pinyin.
    void hanByPinyin_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("li < zhang") << u"李四"_qs << u"张三"_qs;
        QTest::newRow("wang < zhang") << u"王五"_qs << u"张三"_qs;
        QTest::newRow("chen < li") << u"陈六"_qs << u"李四"_qs;
    }
    void hanByPinyin()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Windows orders Han by pinyin in its Chinese locale; Wine compares
        // them by code point (its CompareStringEx has no pinyin table).
        if (runningUnderWine())
            QEXPECT_FAIL("", "Wine does not collate Han characters by pinyin", Abort);
        QCOMPARE(NaturalCompare(before, after), -1);
        QCOMPARE(NaturalCompare(after, before), 1);
        QStringList names{after, before};
        NaturalSort(names);
        QCOMPARE(names, (QStringList{before, after}));
    }

    void listsOnlyImagesOfKnownTypes()
    {
        FakeHost host;
        touch(host, u"electronic-records/config.json"_qs);
        touch(host, u"electronic-records/张三/默认/a.JPG"_qs);
        touch(host, u"electronic-records/张三/默认/b.png"_qs);
        touch(host, u"electronic-records/张三/默认/c.gif"_qs);
        touch(host, u"electronic-records/张三/默认/d"_qs);
        QVERIFY(QDir().mkpath(host.path(u"electronic-records/张三/默认/e"_qs)));
        touch(host, u"electronic-records/张三/默认/e/deep.jpg"_qs);
        touch(host, u"electronic-records/张三/其他/x.jpg"_qs); // type not in the list
        touch(host, u"electronic-records/张三/身份证"_qs); // a file, not a type folder
        touch(host, u"electronic-records/张三/默认认/y.jpg"_qs);

        ooxml::EngineError error;
        const auto owners = ListRecordOwners(&host, u"electronic-records"_qs, {u"默认"_qs, u"身份证"_qs},
                                             &error);
        QVERIFY2(owners, qPrintable(error.detail));
        QCOMPARE(owners->size(), 1);
        const OwnerEntry& owner = owners->first();
        QCOMPARE(owner.name, u"张三"_qs);
        QCOMPARE(owner.children.size(), 2);
        QCOMPARE(owner.children[0], (TypeImages{u"默认"_qs, {u"a.JPG"_qs, u"b.png"_qs}}));
        QCOMPARE(owner.children[1], (TypeImages{u"身份证"_qs, {}}));
    }

    void ownersInNaturalOrderAndTypesInListOrder()
    {
        FakeHost host;
        for (const QString& owner : {u"张三10"_qs, u"张三2"_qs, u"李四"_qs})
            QVERIFY(QDir().mkpath(host.path(u"electronic-records/"_qs + owner)));
        touch(host, u"electronic-records/张三2/身份证/10.jpg"_qs);
        touch(host, u"electronic-records/张三2/身份证/2.jpg"_qs);
        touch(host, u"electronic-records/张三2/身份证/1.jpg"_qs);

        const QStringList types{u"身份证"_qs, u"默认"_qs};
        const auto owners = ListRecordOwners(&host, u"electronic-records"_qs, types);
        QVERIFY(owners);
        QStringList names;
        for (const OwnerEntry& o : *owners) {
            names.append(o.name);
            QStringList keys;
            for (const TypeImages& t : o.children)
                keys.append(t.type);
            QCOMPARE(keys, types);
        }
        // The relative order of the Han names depends on the collation; the
        // numbered pair must be in numeric order.
        QVERIFY(names.indexOf(u"张三2"_qs) < names.indexOf(u"张三10"_qs));
        QCOMPARE(names.size(), 3);
        const OwnerEntry& z2 = (*owners)[names.indexOf(u"张三2"_qs)];
        QCOMPARE(z2.imagesOf(u"身份证"_qs), QStringList({u"1.jpg"_qs, u"2.jpg"_qs, u"10.jpg"_qs}));

        // Keys in type order in the cache, compact.
        const QByteArray json = OwnersToJson(*owners);
        QVERIFY(!json.contains(' ') && !json.contains('\n'));
        QVERIFY(json.contains(
            u"{\"name\":\"张三2\",\"children\":{\"身份证\":[\"1.jpg\",\"2.jpg\",\"10.jpg\"],\"默认\":[]}}"_qs
                .toUtf8()));
        QCOMPARE(OwnersFromJson(json), owners);
    }

    void ownerWithoutTypeFolders()
    {
        FakeHost host;
        QVERIFY(QDir().mkpath(host.path(u"electronic-records/王五"_qs)));
        const auto owners = ListRecordOwners(&host, u"electronic-records"_qs, {u"默认"_qs, u"身份证"_qs});
        QVERIFY(owners);
        QCOMPARE(OwnersToJson(*owners),
                 u"[{\"name\":\"王五\",\"children\":{\"默认\":[],\"身份证\":[]}}]"_qs.toUtf8());
    }

    void missingRootIsAnError()
    {
        FakeHost host;
        ooxml::EngineError error;
        QVERIFY(!ListRecordOwners(&host, u"electronic-records"_qs, {u"默认"_qs}, &error));
        QCOMPARE(error.code, ooxml::ErrorCode::NoSuchFolder);
        QCOMPARE(error.subject, host.path(u"electronic-records"_qs));
    }

    void typeMatchIsExact()
    {
        FakeHost host;
        touch(host, u"electronic-records/a/abc/1.jpg"_qs);
        const auto owners = ListRecordOwners(&host, u"electronic-records"_qs, {u"ABC"_qs});
        QVERIFY(owners);
        QCOMPARE(owners->first().imagesOf(u"ABC"_qs), QStringList());
    }

    void linkedFoldersAreFolders_data()
    {
        // Where the link is: the owner folder, the type folder or both.
        QTest::addColumn<bool>("ownerIsLink");
        QTest::addColumn<bool>("typeIsLink");
        QTest::newRow("owner folder") << true << false;
        QTest::newRow("type folder") << false << true;
        QTest::newRow("both") << true << true;
    }
    void linkedFoldersAreFolders()
    {
        QFETCH(bool, ownerIsLink);
        QFETCH(bool, typeIsLink);
        FakeHost host;
        touch(host, u"electronic-records/config.json"_qs);
        QVERIFY(QDir().mkpath(host.path(u"elsewhere/张三"_qs)));
        QVERIFY(QDir().mkpath(host.path(u"elsewhere/默认"_qs)));
        const QString owner = host.path(u"electronic-records/张三"_qs);
        const QString type = host.path(u"electronic-records/张三/默认"_qs);
        if (ownerIsLink)
            QVERIFY(linkFolder(host.path(u"elsewhere/张三"_qs), owner));
        else
            QVERIFY(QDir().mkpath(owner));
        if (runningUnderWine() && !linkShowsAsFolder(owner))
            QSKIP("Wine's CreateSymbolicLinkW makes no link that shows as a folder");
        if (typeIsLink) {
            QVERIFY(linkFolder(host.path(u"elsewhere/默认"_qs), type));
            if (runningUnderWine() && !linkShowsAsFolder(type))
                QSKIP("Wine's CreateSymbolicLinkW makes no link that shows as a folder");
        }

        // Filing as the categorizer does: the folder "exists" through the link (or
        // is made behind it), and the image is moved there.
        touch(host, u"file-watcher/IMG_3.JPG"_qs);
        const QString folder = HostServices::joinPath({u"electronic-records"_qs, u"张三"_qs, u"默认"_qs});
        if (!host.pathExists(folder).value())
            QVERIFY(host.createDir(folder, true));
        QVERIFY(
            host.renameFile(u"file-watcher/IMG_3.JPG"_qs, HostServices::joinPath({folder, u"合同.JPG"_qs})));

        // The listing finds the filed image where filing put it.
        ooxml::EngineError error;
        const auto owners = ListRecordOwners(&host, u"electronic-records"_qs, {u"默认"_qs}, &error);
        QVERIFY2(owners, qPrintable(error.detail));
        QCOMPARE(owners->size(), 1);
        QCOMPARE(owners->first().name, u"张三"_qs);
        QCOMPARE(owners->first().imagesOf(u"默认"_qs), QStringList{u"合同.JPG"_qs});

        // The categorizer's owner suggestions read the root the same way.
        const auto root = host.readDir(u"electronic-records"_qs, false);
        QVERIFY(root);
        const QList<OwnerSuggestion> suggestions = OwnerSuggestionsFrom(*root);
        QCOMPARE(suggestions.size(), 1);
        QCOMPARE(suggestions.first().name, u"张三"_qs);
    }

    void linksThatAreNoFolders()
    {
        FakeHost host;
        touch(host, u"electronic-records/config.json"_qs);
        touch(host, u"elsewhere/file.jpg"_qs);
        QVERIFY(QDir().mkpath(host.path(u"electronic-records/李四"_qs)));
        // A link to a file and a dangling link are neither owners nor type folders.
        QVERIFY(QFile::link(host.path(u"elsewhere/file.jpg"_qs), host.path(u"electronic-records/王五"_qs)));
        QVERIFY(QFile::link(host.path(u"elsewhere/gone"_qs), host.path(u"electronic-records/赵六"_qs)));
        QVERIFY(
            QFile::link(host.path(u"elsewhere/file.jpg"_qs), host.path(u"electronic-records/李四/默认"_qs)));
        const auto owners = ListRecordOwners(&host, u"electronic-records"_qs, {u"默认"_qs});
        QVERIFY(owners);
        QCOMPARE(owners->size(), 1);
        QCOMPARE(owners->first().name, u"李四"_qs);
        QCOMPARE(owners->first().imagesOf(u"默认"_qs), QStringList());
        const auto root = host.readDir(u"electronic-records"_qs, false);
        QVERIFY(root);
        QStringList names;
        for (const OwnerSuggestion& o : OwnerSuggestionsFrom(*root))
            names.append(o.name);
        QCOMPARE(names, QStringList{u"李四"_qs});
    }

    void ownersFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty array") << QByteArray("[]") << true;
        QTest::newRow("not json") << QByteArray("[{") << false;
        QTest::newRow("object") << QByteArray("{}") << false;
        QTest::newRow("entry without name") << QByteArray("[{\"children\":{}}]") << false;
        QTest::newRow("entry without children") << QByteArray("[{\"name\":\"a\"}]") << true;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void ownersFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QCOMPARE(OwnersFromJson(json).has_value(), ok);
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << u"张三"_qs << true;
        // Windows drops a trailing space, so the name would mean another one.
        QTest::newRow("spaces") << u"  "_qs << false;
        QTest::newRow("space inside") << u"张 三"_qs << true;
        QTest::newRow("leading space") << u" 张三"_qs << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << u"."_qs << false;
        QTest::newRow("dotdot") << u".."_qs << false;
        QTest::newRow("slash") << u"a/b"_qs << false;
        QTest::newRow("backslash") << u"a\\b"_qs << false;
        QTest::newRow("colon") << u"c:"_qs << false;
        QTest::newRow("star") << u"a*"_qs << false;
        QTest::newRow("question") << u"a?"_qs << false;
        QTest::newRow("quote") << u"a\""_qs << false;
        QTest::newRow("angle") << u"<a>"_qs << false;
        QTest::newRow("pipe") << u"a|b"_qs << false;
        QTest::newRow("tab") << u"a\tb"_qs << false;
        QTest::newRow("dots inside") << u"a..b"_qs << true;
        // Names Windows reserves for devices, with or without an extension.
        QTest::newRow("CON") << u"CON"_qs << false;
        QTest::newRow("con lower") << u"con"_qs << false;
        QTest::newRow("PRN") << u"PRN"_qs << false;
        QTest::newRow("AUX") << u"Aux"_qs << false;
        QTest::newRow("NUL with extension") << u"nul.txt"_qs << false;
        QTest::newRow("NUL with two extensions") << u"NUL.tar.gz"_qs << false;
        QTest::newRow("COM1") << u"COM1"_qs << false;
        QTest::newRow("com9 image") << u"com9.JPG"_qs << false;
        QTest::newRow("LPT1") << u"LPT1"_qs << false;
        QTest::newRow("COM superscript") << u"COM\u00B9"_qs << false;
        QTest::newRow("CON space extension") << u"CON .jpg"_qs << false;
        QTest::newRow("COM0 is free") << u"COM0"_qs << true;
        QTest::newRow("COM10 is free") << u"COM10"_qs << true;
        QTest::newRow("CONSOLE is free") << u"CONSOLE"_qs << true;
        QTest::newRow("CON inside") << u"合同CON.jpg"_qs << true;
        QTest::newRow("NUL after a dot") << u"a.NUL"_qs << true;
        // Windows drops trailing dots and spaces.
        QTest::newRow("ends in dot") << u"张三."_qs << false;
        QTest::newRow("ends in dots") << u"合同..."_qs << false;
        QTest::newRow("ends in space") << u"张三 "_qs << false;
        QTest::newRow("extension then space") << u"合同.jpg "_qs << false;
        QTest::newRow("dot first") << u".hidden"_qs << true;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeRecordName(name), safe);
    }

    void config_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("two") << QByteArray("{\"types\":[\"默认\",\"身份证\"]}") << true
                             << QStringList{u"默认"_qs, u"身份证"_qs};
        QTest::newRow("empty list") << QByteArray("{\"types\":[]}") << true << QStringList{};
        QTest::newRow("no types") << QByteArray("{\"other\":1}") << false << QStringList{};
        QTest::newRow("types not a list") << QByteArray("{\"types\":\"默认\"}") << false << QStringList{};
        QTest::newRow("not json") << QByteArray("types") << false << QStringList{};
    }
    void config()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QStringList, types);
        const auto parsed = AppStore::typesFromConfig(json);
        QCOMPARE(parsed.has_value(), ok);
        if (ok)
            QCOMPARE(*parsed, types);
    }

    void configWritten()
    {
        QCOMPARE(AppStore::configFromTypes({u"默认"_qs}), u"{\"types\":[\"默认\"]}"_qs.toUtf8());
        QCOMPARE(AppStore::configFromTypes({}), QByteArray("{\"types\":[]}"));
        QCOMPARE(AppStore::configFromTypes({u"a\"b"_qs, u" "_qs}),
                 QByteArray("{\"types\":[\"a\\\"b\",\" \"]}"));
    }
};

QTEST_GUILESS_MAIN(TestRecordsStorage)
#include "test_records_storage.moc"
