#include "settings/persistent_settings.h"

#include <QTemporaryDir>
#include <QTest>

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
        QVERIFY(KeyMissing(store, "Height"));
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
