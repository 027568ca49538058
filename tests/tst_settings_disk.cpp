#include "settings/persistent_settings.h"
#include "support/small_disk.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <map>

using namespace settings;

// The settings file on a disk that is full or read-only: the file the user
// has is never replaced by less than it held, what was read stays in effect
// for the run, and standard error says what happened.
namespace {

// A user's file with every key set to a value other than its default.
const QByteArray kUserFile("[Orvelle]\nHeight=2400\nLeft=1500\nTop=1200\nWidth=3810\n"
                           "TipsTime=3000\nBackColour=255\nForeColour=65280\nActive=1\nPasses=4\n"
                           "PassesZero=7\nCleanBelow=20\nCleanEvery=30\nHotkey=Ctrl+Alt+M\n");

// The same with its Passes line damaged: an open quote, which the toolkit
// would join with every line after it.
QByteArray damagedUserFile()
{
    return QByteArray(kUserFile).replace("Passes=4", "Passes=\"7");
}

std::map<QString, QString> valuesIn(const QByteArray& file)
{
    std::map<QString, QString> values;
    for (const QByteArray& line : file.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            values[QString::fromLatin1(line.first(equals))] =
                QString::fromLatin1(line.sliced(equals + 1));
    return values;
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& name, const QByteArray& contents)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() &&
           file.flush();
}

enum class Fault
{
    Full,
    ReadOnly
};

} // namespace

class TestSettingsDisk : public QObject
{
    Q_OBJECT

    static bool cause(support::SmallDisk& disk, Fault fault)
    {
        return fault == Fault::Full ? disk.fill() : disk.makeReadOnly();
    }
    static bool mend(support::SmallDisk& disk, Fault fault)
    {
        return fault == Fault::Full ? disk.makeRoom() : disk.makeReadOnly(false);
    }

    static void addFaults()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error"); // what the system says
        QTest::newRow("full disk") << Fault::Full << QStringLiteral("No space left on device");
        QTest::newRow("read-only disk")
            << Fault::ReadOnly << QStringLiteral("Read-only file system");
    }

private slots:
    // A damaged line in a file that cannot be rewritten: the file stays
    // whole, every other value is in effect for the run, and the first save
    // after the disk has room again repairs it, keeping the file as it was.
    void aDamagedFileThatCannotBeRewrittenIsKept_data() { addFaults(); }

    void aDamagedFileThatCannotBeRewrittenIsKept()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        support::SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString name = disk.filePath(QStringLiteral("Kesto Soft.conf"));
        const QByteArray damaged = damagedUserFile();
        QVERIFY(writeFile(name, damaged));
        QVERIFY(cause(disk, fault));

        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("the settings file .*Kesto Soft.conf has 1 damaged "
                                              "line\\(s\\) \\(naming Passes\\); the file could not "
                                              "be rewritten without them \\(%1\\), so it is left "
                                              "as it was; every other value is used for this run")
                                   .arg(error)));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "settings repaired in .*: Passes \\(damaged line\\); each now "
                                 "holds its default$")));
        const QRegularExpression notSaved(
            QStringLiteral("the settings could not be saved to .*Kesto Soft.conf: .*"));
        QTest::ignoreMessage(QtWarningMsg, notSaved);
        QTest::failOnWarning(notSaved);
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("missing|every other line is kept")));

        SettingsStore store(name);
        AppSettingsRecord record;
        WriteDefaultSettings(store, record);
        LoadSettingsOnce(store, record, {});
        QCOMPARE(readFile(name), damaged);
        for (const auto& [key, text] : valuesIn(kUserFile))
            QCOMPARE(store.get(key), key == QStringLiteral("Passes") ? QStringLiteral("0") : text);
        QCOMPARE(record.PassesZero, 7);
        QCOMPARE(record.TipsTime, 3000);
        QCOMPARE(record.Width, 3810);
        QCOMPARE(record.CleanEvery, 30);
        QVERIFY(!store.sync());
        QCOMPARE(readFile(name), damaged);

        QVERIFY(mend(disk, fault));
        QVERIFY(store.sync());
        QCOMPARE(readFile(store.damagedFileKeptAs()), damaged);
        SettingsStore reopened(name);
        for (const auto& [key, text] : valuesIn(kUserFile))
            QCOMPARE(reopened.get(key),
                     key == QStringLiteral("Passes") ? QStringLiteral("0") : text);
    }

    // A save that cannot be written leaves the file as it was, however
    // little room is left: none, or room for the lock and not the file.
    void aSaveThatCannotBeWrittenKeepsTheFile_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("spareBlocks"); // of 4 KiB, left free on a full disk
        QTest::newRow("full disk") << Fault::Full << 0;
        QTest::newRow("room for the lock only") << Fault::Full << 1;
        QTest::newRow("read-only disk") << Fault::ReadOnly << 0;
    }

    void aSaveThatCannotBeWrittenKeepsTheFile()
    {
        QFETCH(Fault, fault);
        QFETCH(int, spareBlocks);
        support::SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString name = disk.filePath(QStringLiteral("Kesto Soft.conf"));
        QVERIFY(writeFile(name, kUserFile));
        QVERIFY(fault == Fault::Full ? disk.fill(spareBlocks) : disk.makeReadOnly());

        const QRegularExpression notSaved(QStringLiteral(
            "the settings could not be saved to .*Kesto Soft.conf: .*the file is kept as it was"));
        QTest::ignoreMessage(QtWarningMsg, notSaved);
        QTest::failOnWarning(notSaved);
        SettingsStore store(name);
        store.save(QStringLiteral("Active"), QStringLiteral("0"));
        store.save(QStringLiteral("Left"), QStringLiteral("3000"));
        QVERIFY(!store.sync());
        QCOMPARE(readFile(name), kUserFile);
        // The values saved stay in effect for the run.
        QCOMPARE(store.get(QStringLiteral("Active")), QStringLiteral("0"));
        QCOMPARE(store.get(QStringLiteral("PassesZero")), QStringLiteral("7"));
        QVERIFY(!store.sync());
        QCOMPARE(readFile(name), kUserFile);

        QVERIFY(mend(disk, fault));
        QVERIFY(store.sync());
        SettingsStore reopened(name);
        for (const auto& [key, text] : valuesIn(kUserFile))
            QCOMPARE(reopened.get(key), key == QStringLiteral("Active") ? QStringLiteral("0")
                                        : key == QStringLiteral("Left") ? QStringLiteral("3000")
                                                                        : text);
    }
};

QTEST_GUILESS_MAIN(TestSettingsDisk)
#include "tst_settings_disk.moc"
