/*
 * Tests the settings layer: parsing stored text as a 32-bit number, formatting window geometry,
 * and the SettingsStore with the functions that fill it with defaults, load it into an
 * AppSettingsRecord and save from it. Each test opens a store on a file inside a QTemporaryDir,
 * sometimes after writing raw bytes there, then checks record fields, store.get results, file
 * contents and the warnings issued. A warning is pinned by QTest::ignoreMessage, which must come
 * before the call that emits it. Pairing ignoreMessage with failOnWarning on the same pattern lets
 * one match pass and fails on any second one.
 */
#include "settings/persistent_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

using namespace settings;

namespace {

// A user's file with every key set to a value other than its default.
QByteArray soundFile(const QByteArray& header = "[Orvelle]")
{
    // The header is pasted in front of the body, so a test can put garbage or comments before or
    // around it; every key line ends in a newline, so replacing "Key=value\n" matches one whole
    // line.
    return header +
           QByteArray("\nHeight=2400\nLeft=1500\nTop=1200\nWidth=3810\nTipsTime=3000\n"
                      "BackColour=255\nForeColour=65280\nActive=1\nPasses=4\nPassesZero=7\n"
                      "CleanBelow=20\nCleanEvery=30\nCloseToTray=1\nGentle=1\n");
}

// Splits on newlines and on the first '=' of each line; a line with no '=', or one starting with
// '=', such as the header, is skipped. For example "Passes=4" gives {"Passes", "4"}, and a later
// duplicate overwrites an earlier one.
std::map<QString, QString> valuesIn(const QByteArray& file)
{
    std::map<QString, QString> values;
    for (const QByteArray& line : file.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            values[QString::fromLatin1(line.first(equals))] =
                QString::fromLatin1(line.sliced(equals + 1));
    return values;
}

// SkipEmptyParts drops empty pieces, so keys("TipsTime,ForeColour") gives exactly two names and an
// empty string gives an empty list.
QStringList keys(const char* names)
{
    return QString::fromLatin1(names).split(u',', Qt::SkipEmptyParts);
}

QByteArray randomBytes(qsizetype count)
{
    // A fixed seed makes every run produce the same bytes, so a failing row can be reproduced.
    QRandomGenerator random(17);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

void writeFile(const QString& name, const QByteArray& contents)
{
    QFile file(name);
    // On failure QVERIFY returns from this helper, not from the calling test; the failure is still
    // recorded and the test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    // A file that cannot be opened reads as an empty array, so comparing it to expected contents
    // fails instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // A usable row means readStoredNumber returns a value. The rows show the rules the tests
    // expect: surrounding blanks are allowed, a half rounds to even (2324.5 gives 2324),
    // 2147483647 is accepted and 2147483648 is not, and trailing text, inf and nan are refused.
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
        // The value is only compared when one was returned; dereferencing an empty optional is
        // undefined.
        if (usable)
            QCOMPARE(*number, value);
    }

    // Whole numbers are expected with no decimal part: 2325.0f gives "2325", not "2325.0".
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
        // Fields are set to non-default values first, so the checks show which ones
        // WriteDefaultSettings resets: Active goes back to 0 while Height keeps 99. The Height key
        // is expected to stay absent from the store.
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
        // The rows imply the ranges the tests expect: Active and Gentle 0 to 1, Passes 0 to 99,
        // PassesZero 1 to 99 with default 1, TipsTime any non-negative value with default 8000,
        // CleanEvery 0 to 1440.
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
        QTest::newRow("Gentle 1") << QStringLiteral("Gentle") << QStringLiteral("1") << 1;
        QTest::newRow("Gentle 2") << QStringLiteral("Gentle") << QStringLiteral("2") << 0;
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
        // The record is filled from a store that holds only the one key; every other key reads as
        // absent.
        LoadSettingsOnce(store, record, {});
        // Finds the table row whose name matches the tested key, so a key missing from
        // kSettingKeys fails at the QVERIFY instead of dereferencing end().
        const auto row = std::find_if(kSettingKeys.begin(), kSettingKeys.end(),
                                      [&](const SettingKey& k) { return keyName(k.key) == key; });
        QVERIFY(row != kSettingKeys.end());
        // Reads whatever int member of the record this row's pointer-to-member names.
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
        // A lone blank is not empty, so it is saved as text and counts as damaged rather than
        // absent.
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
        // Six keys, all set to non-default values; the key under test gets the row's text in place
        // of its value.
        const std::map<QString, QString> user{
            {QStringLiteral("TipsTime"), QStringLiteral("3000")},
            {QStringLiteral("BackColour"), QStringLiteral("255")},
            {QStringLiteral("ForeColour"), QStringLiteral("65280")},
            {QStringLiteral("Active"), QStringLiteral("1")},
            {QStringLiteral("Passes"), QStringLiteral("4")},
            {QStringLiteral("PassesZero"), QStringLiteral("7")}};
        for (const auto& [name, value] : user)
            store.save(name, name == key ? text : value);
        // An empty text means absent, so the key just saved is removed again.
        if (text.isEmpty())
            store.remove(key);

        AppSettingsRecord record;
        WriteDefaultSettings(store, record);
        // Only the key under test may change, and only to its default; every other user value must
        // read back unchanged.
        for (const auto& [name, value] : user)
            QCOMPARE(store.get(name), name == key ? repaired : value);
        // Loading afterwards shows the automatic mode's three values survived the repair.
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
        // The content starts out sound, with a header and Active=1, so reading empty afterwards
        // proves the file was not read at all.
        QByteArray garbage = "[Orvelle]\nActive=1\n";
        // Each added line gets a unique key built from the current size, and the loop stops at the
        // first size past kLargestSoundFile.
        while (garbage.size() <= SettingsStore::kLargestSoundFile)
            garbage += "k" + QByteArray::number(garbage.size()) + "=xxxxxxxxxxxxxxxxxxxxxxxx\n";
        {
            // The inner scope closes the file, so every byte is on disk before the store opens it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(garbage);
        }

        // The warning is expected from the constructor, so it must be registered before the store
        // is built.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("settings file .* is damaged")));
        SettingsStore store(file);
        const QString aside = file + QStringLiteral(".damaged");
        QCOMPARE(store.damagedFileKeptAs(), aside);
        // An equal size shows the damaged file was kept aside whole under the ".damaged" name.
        QCOMPARE(QFileInfo(aside).size(), garbage.size());
        QCOMPARE(store.get(QStringLiteral("Active")), QString());

        store.save(QStringLiteral("Active"), QStringLiteral("0"));
        store.sync();
        // A file under 100 bytes can hold only the newly saved value, not the old garbage.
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
        // With ".damaged" taken, the second copy is expected under the same name plus "-2", and
        // the first must still exist.
        QCOMPARE(SettingsStore(file).damagedFileKeptAs(), aside + QStringLiteral("-2"));
        QVERIFY(QFileInfo::exists(aside));
    }

    // Syntax damage costs only the damaged line: every key whose own line
    // is sound keeps its value, the file is rewritten without the damaged
    // lines (the original kept beside it), the keys lost are said once, and
    // saving afterwards reports no failure.
    void damagedLineCostsOnlyItsOwnKey_data()
    {
        // lost lists the keys expected to read as absent; rewritten says whether the original is
        // kept aside and the file rewritten.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<bool>("rewritten");
        const QByteArray sound = soundFile();
        // Each replacement includes the newline, so it matches the whole line only and a damaged
        // value can span new lines.
        const auto replaced = [&](const char* line, const QByteArray& damaged) {
            const QByteArray from = QByteArray(line) + '\n';
            const QByteArray to = damaged + '\n';
            return QByteArray(sound).replace(from, to);
        };

        QTest::newRow("unterminated quote")
            << replaced("Passes=4", "Passes=\"7") << keys("Passes") << true;
        QTest::newRow("quote closed lines later")
            << replaced("TipsTime=3000", "TipsTime=3\"000")
                   .replace("ForeColour=65280", "ForeColour=6\"5280")
            << keys("TipsTime,ForeColour") << true;
        QTest::newRow("trailing backslash")
            << replaced("Passes=4", "Passes=7\\") << keys("Passes") << true;
        // A backslash ending the X line must not swallow the Height line; Height is checked as
        // 2400 at the end.
        QTest::newRow("joining backslash before Height")
            << replaced("Height=2400", "X=\\\nHeight=2400") << QStringList() << true;
        QTest::newRow("4 KB of random bytes before the header")
            << randomBytes(4096) + sound << QStringList() << true;
        // The line without '=' is expected to be dropped while the sound Passes line after it is
        // kept.
        QTest::newRow("line without =")
            << replaced("Passes=4", "Passes 9\nPasses=4") << QStringList() << true;
        QTest::newRow("garbage before the header")
            << soundFile("xx#@ ]]=[Orvelle]") << QStringList() << true;
        // The explicit length keeps the control byte; in the NUL row, 13 keeps the embedded zero
        // byte that a C string would stop at.
        QTest::newRow("control character in a value")
            << replaced("Active=1", QByteArray("Active=1\x01", 9)) << keys("Active") << true;
        QTest::newRow("NUL in a value")
            << replaced("CleanBelow=20", QByteArray("CleanBelow=2\0", 13)) << keys("CleanBelow")
            << true;
        QTest::newRow("UTF-16 text")
            << QByteArray("\xff\xfe[\0O\0]\0\n\0") + sound << QStringList() << true;
        // These rows are readable as they are: nothing is kept aside and the file must stay byte
        // for byte as written.
        QTest::newRow("byte order mark") << "\xef\xbb\xbf" + sound << QStringList() << false;
        QTest::newRow("Windows line ends")
            << QByteArray(sound).replace("\n", "\r\n") << QStringList() << false;
        QTest::newRow("comments and a quoted value")
            << soundFile("; kept by hand\n[Orvelle] ; ours\nNote=\"a;b=c\" ; why") << QStringList()
            << false;
    }

    void damagedLineCostsOnlyItsOwnKey()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lost);
        QFETCH(bool, rewritten);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("s.conf"));
        writeFile(name, file);
        const QRegularExpression failure(QStringLiteral("could not be saved"));
        // For the whole test, any warning that a save failed makes it fail.
        QTest::failOnWarning(failure);

        // The warning about damaged lines comes from the constructor, so it is registered before
        // the store is built.
        if (rewritten)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("settings file .*s.conf has \\d+ damaged line")));
        AppSettingsRecord record;
        {
            SettingsStore store(name);
            // An empty kept-aside name means no rewrite took place.
            QCOMPARE(store.damagedFileKeptAs().isEmpty(), !rewritten);
            if (rewritten)
                QCOMPARE(readFile(store.damagedFileKeptAs()), file);
            else
                QCOMPARE(readFile(name), file);
            // Every key of the sound file must read its value, except the lost ones, which read as
            // empty.
            for (const auto& [key, text] : valuesIn(soundFile()))
                QCOMPARE(store.get(key), lost.contains(key) ? QString() : text);

            if (!lost.isEmpty()) {
                // Builds the expected repair message: parentheses escaped for the regex, names
                // joined by ", " and ended by ';', so the order in lost must match the order the
                // message names them.
                QStringList said;
                for (const QString& key : lost)
                    said.append(key + QStringLiteral(" \\(damaged line\\)"));
                QTest::ignoreMessage(
                    QtWarningMsg, QRegularExpression(QStringLiteral("settings repaired in .*: ") +
                                                     said.join(QStringLiteral(", ")) + u';'));
            }
            // Defaults fill the lost keys, then the record is loaded; sync must succeed with no
            // failure warning.
            WriteDefaultSettings(store, record);
            LoadSettingsOnce(store, record, {});
            QVERIFY(store.sync());
        }

        // The repaired file reads whole, with nothing more to say.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("damaged|repaired")));
        SettingsStore reopened(name);
        AppSettingsRecord again;
        WriteDefaultSettings(reopened, again);
        // Every non-geometry key in the reopened file must hold the value the record was loaded
        // with.
        for (const auto& row : kSettingKeys)
            if (!row.isGeometry())
                QCOMPARE(reopened.get(keyName(row.key)), QString::number(record.*row.field));
        // A lost key ends at its default: 0 for both Passes and Active.
        QCOMPARE(record.Passes, lost.contains(QStringLiteral("Passes")) ? 0 : 4);
        QCOMPARE(record.Active, lost.contains(QStringLiteral("Active")) ? 0 : 1);
        QCOMPARE(record.Height, 2400);
    }

    // Keys damaged or missing in a store the user has run with are said
    // once, on the first repair of the run; a first run says nothing.
    void repairsAreSaidOnce()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("s.conf"));
        {
            QTest::failOnWarning(QRegularExpression(QStringLiteral("repaired")));
            SettingsStore first(name);
            AppSettingsRecord record;
            // A first run with no file fills in every default and must say nothing about repairs.
            WriteDefaultSettings(first, record);
        }
        // One key out of range, one removed and one not a number: the three kinds of repair in one
        // file.
        writeFile(name, QByteArray(soundFile())
                            .replace("Passes=4", "Passes=100")
                            .replace("Left=1500\n", "")
                            .replace("ForeColour=65280", "ForeColour=red"));
        SettingsStore store(name);
        // The expected message names Left first, then ForeColour, then Passes.
        const QRegularExpression said(
            QStringLiteral("settings repaired in .*s.conf: Left \\(missing\\), ForeColour "
                           "\\(damaged\\), Passes \\(damaged\\); each now holds its default"));
        QTest::ignoreMessage(QtWarningMsg, said);
        QTest::failOnWarning(said);
        AppSettingsRecord record;
        WriteDefaultSettings(store, record);
        // The second call must not repeat the message; failOnWarning would fail on a second match.
        WriteDefaultSettings(store, record);
        // Repaired keys hold their defaults, both 0 here.
        QCOMPARE(store.get(QStringLiteral("Passes")), QStringLiteral("0"));
        QCOMPARE(store.get(QStringLiteral("ForeColour")), QStringLiteral("0"));
    }

    // A key this version added is missing from every file an earlier
    // version wrote: it takes its default without a word, and is written
    // back. A key that was always there and is missing, or a new key
    // stored damaged, is a repair.
    void keysNewInThisVersionAreNoRepair_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("said"); // empty: nothing is said
        // A sound file without CleanBelow and CleanEvery, the keys these tests treat as new.
        const QByteArray earlier =
            QByteArray(soundFile()).replace("CleanBelow=20\n", "").replace("CleanEvery=30\n", "");
        QTest::newRow("an earlier version's file") << earlier << QString();
        QTest::newRow("without CleanEvery")
            << QByteArray(soundFile()).replace("CleanEvery=30\n", "") << QString();
        // An appended CleanBelow value that the test expects to count as damaged, so it is
        // reported.
        QTest::newRow("CleanBelow damaged") << QByteArray(earlier).append("CleanBelow=95\n")
                                            << QStringLiteral("CleanBelow \\(damaged\\)");
        QTest::newRow("Passes missing") << QByteArray(earlier).replace("Passes=4\n", "")
                                        << QStringLiteral("Passes \\(missing\\)");
    }

    void keysNewInThisVersionAreNoRepair()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("s.conf"));
        writeFile(name, file);
        const QRegularExpression repaired(QStringLiteral("repaired"));
        if (said.isEmpty()) {
            QTest::failOnWarning(repaired);
        } else {
            // The '$' anchor means nothing may follow the fixed ending of the message.
            const QRegularExpression line(QStringLiteral("settings repaired in .*s.conf: ") + said +
                                          QStringLiteral("; each now holds its default$"));
            QTest::ignoreMessage(QtWarningMsg, line);
            QTest::failOnWarning(repaired);
        }
        AppSettingsRecord record;
        {
            SettingsStore store(name);
            WriteDefaultSettings(store, record);
            LoadSettingsOnce(store, record, {});
        }
        // CleanEvery reads its default 0 wherever the file lacks it.
        QCOMPARE(record.CleanEvery, file.contains("CleanEvery=30") ? 30 : 0);
        QCOMPARE(record.PassesZero, 7);
        SettingsStore reopened(name);
        // The reopened file must hold the new keys too, their defaults written back when they were
        // absent.
        QCOMPARE(reopened.get(QStringLiteral("CleanBelow")),
                 file.contains("CleanBelow=20") ? QStringLiteral("20") : QStringLiteral("0"));
        QCOMPARE(reopened.get(QStringLiteral("CleanEvery")),
                 file.contains("CleanEvery=30") ? QStringLiteral("30") : QStringLiteral("0"));
        // An old key's user value is untouched by the new keys' defaults.
        QCOMPARE(reopened.get(QStringLiteral("TipsTime")), QStringLiteral("3000"));
    }

    // A fresh account has no settings folder, nor perhaps the folders
    // above it: the first save makes them.
    void theFirstSaveMakesTheSettingsFolder_data()
    {
        QTest::addColumn<QString>("path"); // below an empty home
        QTest::newRow("~/.config") << QStringLiteral(".config/Kesto Soft.conf");
        QTest::newRow("three folders down") << QStringLiteral("a/b/c/Kesto Soft.conf");
    }

    void theFirstSaveMakesTheSettingsFolder()
    {
        QFETCH(QString, path);
        QTemporaryDir home;
        // None of the folders in the path exist yet inside the empty temporary home.
        const QString name = home.filePath(path);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be saved")));
        {
            SettingsStore store(name);
            AppSettingsRecord record;
            WriteDefaultSettings(store, record);
            // SaveSetting's true result is taken to mean the value was written.
            QVERIFY(SaveSetting(store, Key::CleanBelow, 20));
        }
        SettingsStore reopened(name);
        QCOMPARE(reopened.get(QStringLiteral("CleanBelow")), QStringLiteral("20"));
        // TipsTime was never saved by hand; its 8000 shows WriteDefaultSettings's value reached
        // the new file as well.
        QCOMPARE(reopened.get(QStringLiteral("TipsTime")), QStringLiteral("8000"));
    }

    // Settings that cannot be written are said once on standard error.
    void failedWriteIsSaidOnce()
    {
        QTemporaryDir dir;
        // A plain file sits where a folder is needed, so any write below it fails.
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore store(blocker.fileName() + QStringLiteral("/s.conf"));
        const QRegularExpression line(QStringLiteral("kesto-orvelle: the settings could not be "
                                                     "saved to .*not-a-folder/s.conf"));
        // Two save and sync pairs follow, yet exactly one matching warning is allowed.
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
        // The first load reads Passes and marks the record loaded.
        LoadSettingsOnce(store, record, {});
        QCOMPARE(record.Passes, 7);
        QVERIFY(record.SettingsLoaded);

        store.save(QStringLiteral("Passes"), QStringLiteral("9"));
        // The store now holds 9, but the second load is expected to change nothing since the
        // record is already loaded.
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
            // No sync is called here; the test expects the values on disk once the store is
            // destroyed at the end of the scope.
            SaveAutoCleanValues(store, record);
        }
        SettingsStore reopened(file);
        QCOMPARE(reopened.get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(reopened.get(QStringLiteral("Passes")), QStringLiteral("12"));
        QCOMPARE(reopened.get(QStringLiteral("PassesZero")), QStringLiteral("3"));
    }
};

// Runs the tests under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
