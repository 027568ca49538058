#include "settings/persistent_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

using namespace settings;

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void storedTextReadsAsA32BitNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << QStringLiteral("8000") << true << 8000;
        QTest::newRow("negative") << QStringLiteral("-2147483624") << true << -2147483624;
        QTest::newRow("half rounds to even") << QStringLiteral("2324.5") << true << 2324;
        QTest::newRow("blanks around") << QStringLiteral(" 12 ") << true << 12;
        QTest::newRow("largest") << QStringLiteral("2147483647") << true << 2147483647;
        QTest::newRow("absent") << QString() << false << 0;
        QTest::newRow("not a number") << QStringLiteral("abc") << false << 0;
        QTest::newRow("number then text") << QStringLiteral("12abc") << false << 0;
        QTest::newRow("beyond 32 bits") << QStringLiteral("2147483648") << false << 0;
        QTest::newRow("infinite") << QStringLiteral("inf") << false << 0;
        QTest::newRow("nan") << QStringLiteral("nan") << false << 0;
    }

    void storedTextReadsAsA32BitNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(int, value);
        const auto number = readStoredNumber(text);
        QCOMPARE(number.has_value(), usable);
        if (usable)
            QCOMPARE(*number, value);
    }

    void geometryIsWrittenAsTheShortestSinglePrecisionText_data()
    {
        QTest::addColumn<float>("twips");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2325.0f << QStringLiteral("2325");
        QTest::newRow("fraction") << 2325.5f << QStringLiteral("2325.5");
        QTest::newRow("negative") << -90.0f << QStringLiteral("-90");
        QTest::newRow("zero") << 0.0f << QStringLiteral("0");
    }

    void geometryIsWrittenAsTheShortestSinglePrecisionText()
    {
        QFETCH(float, twips);
        QFETCH(QString, text);
        QCOMPARE(geometryText(twips), text);
    }

    void defaultsGoToTheRecordAndTheStore()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
        AppSettingsRecord record;
        record.Active = 1;
        record.Height = 99;
        WriteDefaultSettings(store, record);
        QCOMPARE(record.Active, 0);
        QCOMPARE(record.PassesZero, 1);
        QCOMPARE(record.TipsTime, 8000);
        QCOMPARE(record.Height, 99);
        QCOMPARE(store.get(QStringLiteral("BackColour")), QStringLiteral("-2147483624"));
        QVERIFY(KeyMissing(store, Key::Height));
    }

    // A stored value outside what its key allows is as damaged as text
    // that is not a number: it reads as the key's default.
    void valuesOutsideTheirRangeReadAsTheDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("Active 2") << QStringLiteral("Active") << QStringLiteral("2") << 0;
        QTest::newRow("Active -1") << QStringLiteral("Active") << QStringLiteral("-1") << 0;
        QTest::newRow("Active 1") << QStringLiteral("Active") << QStringLiteral("1") << 1;
        QTest::newRow("Passes 100") << QStringLiteral("Passes") << QStringLiteral("100") << 0;
        QTest::newRow("Passes -1") << QStringLiteral("Passes") << QStringLiteral("-1") << 0;
        QTest::newRow("Passes 99") << QStringLiteral("Passes") << QStringLiteral("99") << 99;
        QTest::newRow("PassesZero 0") << QStringLiteral("PassesZero") << QStringLiteral("0") << 1;
        QTest::newRow("PassesZero 100")
            << QStringLiteral("PassesZero") << QStringLiteral("100") << 1;
        QTest::newRow("PassesZero 99")
            << QStringLiteral("PassesZero") << QStringLiteral("99") << 99;
        QTest::newRow("TipsTime -1") << QStringLiteral("TipsTime") << QStringLiteral("-1") << 8000;
        QTest::newRow("TipsTime 0") << QStringLiteral("TipsTime") << QStringLiteral("0") << 0;
        QTest::newRow("CleanEvery 1440")
            << QStringLiteral("CleanEvery") << QStringLiteral("1440") << 1440;
        QTest::newRow("CleanEvery 1441")
            << QStringLiteral("CleanEvery") << QStringLiteral("1441") << 0;
        QTest::newRow("CleanEvery -15")
            << QStringLiteral("CleanEvery") << QStringLiteral("-15") << 0;
        QTest::newRow("CleanEvery often")
            << QStringLiteral("CleanEvery") << QStringLiteral("often") << 0;
    }

    void valuesOutsideTheirRangeReadAsTheDefault()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, value);
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
        store.save(key, text);
        AppSettingsRecord record;
        LoadSettingsOnce(store, record, {});
        const auto row = std::find_if(kSettingKeys.begin(), kSettingKeys.end(),
                                      [&](const SettingKey& k) { return keyName(k.key) == key; });
        QVERIFY(row != kSettingKeys.end());
        QCOMPARE(record.*row->field, value);
    }

    // One missing or damaged key is put back to its default; every valid
    // value beside it, the automatic mode's above all, is kept.
    void repairWritesOnlyWhatIsMissingOrDamaged_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // empty: the key is absent
        QTest::addColumn<QString>("repaired");
        QTest::newRow("TipsTime missing")
            << QStringLiteral("TipsTime") << QString() << QStringLiteral("8000");
        QTest::newRow("BackColour empty")
            << QStringLiteral("BackColour") << QStringLiteral(" ") << QStringLiteral("-2147483624");
        QTest::newRow("ForeColour missing")
            << QStringLiteral("ForeColour") << QString() << QStringLiteral("0");
        QTest::newRow("TipsTime negative")
            << QStringLiteral("TipsTime") << QStringLiteral("-5") << QStringLiteral("8000");
    }

    void repairWritesOnlyWhatIsMissingOrDamaged()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, repaired);
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
        const std::map<QString, QString> user{
            {QStringLiteral("TipsTime"), QStringLiteral("3000")},
            {QStringLiteral("BackColour"), QStringLiteral("255")},
            {QStringLiteral("ForeColour"), QStringLiteral("65280")},
            {QStringLiteral("Active"), QStringLiteral("1")},
            {QStringLiteral("Passes"), QStringLiteral("4")},
            {QStringLiteral("PassesZero"), QStringLiteral("7")}};
        for (const auto& [name, value] : user)
            store.save(name, name == key ? text : value);
        if (text.isEmpty())
            store.remove(key);

        AppSettingsRecord record;
        WriteDefaultSettings(store, record);
        for (const auto& [name, value] : user)
            QCOMPARE(store.get(name), name == key ? repaired : value);
        LoadSettingsOnce(store, record, {});
        QCOMPARE(record.Active, 1);
        QCOMPARE(record.Passes, 4);
        QCOMPARE(record.PassesZero, 7);
    }

    // A file far larger than the program writes is kept aside, never read;
    // the store starts empty and the next save writes a fresh file.
    void oversizedFileIsKeptAsideAndReplaced()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.conf"));
        QByteArray garbage = "[Orvelle]\nActive=1\n";
        while (garbage.size() <= SettingsStore::kLargestSoundFile)
            garbage += "k" + QByteArray::number(garbage.size()) + "=xxxxxxxxxxxxxxxxxxxxxxxx\n";
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(garbage);
        }

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("settings file .* is damaged")));
        SettingsStore store(file);
        const QString aside = file + QStringLiteral(".damaged");
        QCOMPARE(store.damagedFileKeptAs(), aside);
        QCOMPARE(QFileInfo(aside).size(), garbage.size());
        QCOMPARE(store.get(QStringLiteral("Active")), QString());

        store.save(QStringLiteral("Active"), QStringLiteral("0"));
        store.sync();
        QVERIFY(QFileInfo(file).size() < 100);
        QCOMPARE(SettingsStore(file).get(QStringLiteral("Active")), QStringLiteral("0"));

        // A second damaged file does not replace the first one kept.
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(garbage);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("settings file .* is damaged")));
        QCOMPARE(SettingsStore(file).damagedFileKeptAs(), aside + QStringLiteral("-2"));
        QVERIFY(QFileInfo::exists(aside));
    }

    // Settings that cannot be written are said once on standard error.
    void failedWriteIsSaidOnce()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore store(blocker.fileName() + QStringLiteral("/s.conf"));
        const QRegularExpression line(QStringLiteral("kesto-orvelle: the settings could not be "
                                                     "saved to .*not-a-folder/s.conf"));
        QTest::ignoreMessage(QtWarningMsg, line);
        QTest::failOnWarning(line);
        store.save(QStringLiteral("Active"), QStringLiteral("1"));
        store.sync();
        store.save(QStringLiteral("Active"), QStringLiteral("0"));
        store.sync();
    }

    void settingsAreReadOncePerRun()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
        store.save(QStringLiteral("Passes"), QStringLiteral("7"));
        AppSettingsRecord record;
        LoadSettingsOnce(store, record, {});
        QCOMPARE(record.Passes, 7);
        QVERIFY(record.SettingsLoaded);

        store.save(QStringLiteral("Passes"), QStringLiteral("9"));
        LoadSettingsOnce(store, record, {});
        QCOMPARE(record.Passes, 7);
    }

    void autoCleanValuesAreWrittenFromTheRecord()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.conf"));
        {
            SettingsStore store(file);
            AppSettingsRecord record;
            record.Active = 1;
            record.Passes = 12;
            record.PassesZero = 3;
            SaveAutoCleanValues(store, record);
        }
        SettingsStore reopened(file);
        QCOMPARE(reopened.get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(reopened.get(QStringLiteral("Passes")), QStringLiteral("12"));
        QCOMPARE(reopened.get(QStringLiteral("PassesZero")), QStringLiteral("3"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
