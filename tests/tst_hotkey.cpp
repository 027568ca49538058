// The system-wide key as the user writes it, and as it is stored.

#include "settings/hotkey.h"
#include "settings/settings_store.h"

#include <QTemporaryDir>
#include <QTest>

// Exercises settings::parseHotkey, Hotkey::text() and the store helpers with no window shown.
class TestHotkey : public QObject
{
    Q_OBJECT

private slots:
    void keysAreReadAndWrittenTheProgramsWay_data()
    {
        // Each row gives text as a user might type it and the text the parsed key writes back.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text"); // empty: not a key the program takes
        QTest::newRow("Ctrl+Alt+M") << "Ctrl+Alt+M"
                                    << "Ctrl+Alt+M";
        // Names are read in any case and order and written back in a fixed order: "alt+CONTROL+m"
        // becomes "Ctrl+Alt+M", with CONTROL read as Ctrl.
        QTest::newRow("any case and order") << "alt+CONTROL+m"
                                            << "Ctrl+Alt+M";
        QTest::newRow("blanks around the parts") << " Ctrl + Shift + 5 "
                                                 << "Ctrl+Shift+5";
        // Super and Win both read as Meta, and pageup is written back as PgUp.
        QTest::newRow("Super is Meta") << "Super+Del"
                                       << "Meta+Del";
        QTest::newRow("Win is Meta") << "win+pageup"
                                     << "Meta+PgUp";
        QTest::newRow("named key") << "Ctrl+Alt+Space"
                                   << "Ctrl+Alt+Space";
        QTest::newRow("function key alone") << "F12"
                                            << "F12";
        QTest::newRow("Shift and a function key") << "shift+f5"
                                                  << "Shift+F5";
        // A letter with no modifier, or with Shift only, is refused, while a function key alone or
        // with Shift is accepted.
        QTest::newRow("letter alone") << "M"
                                      << "";
        QTest::newRow("Shift and a letter") << "Shift+M"
                                            << "";
        // A modifier with no key, a trailing plus, two keys, or one modifier written twice under
        // its two names is refused.
        QTest::newRow("modifiers only") << "Ctrl+Alt"
                                        << "";
        QTest::newRow("nothing after the plus") << "Ctrl+"
                                                << "";
        QTest::newRow("two keys") << "Ctrl+M+N"
                                  << "";
        QTest::newRow("modifier twice") << "Ctrl+Control+M"
                                        << "";
        QTest::newRow("unknown modifier") << "Hyper+M"
                                          << "";
        QTest::newRow("unknown key") << "Ctrl+Alt+Banana"
                                     << "";
        // Only F1 to F24 are function keys, and a leading zero is refused.
        QTest::newRow("F0") << "F0"
                            << "";
        QTest::newRow("F25") << "F25"
                             << "";
        QTest::newRow("F05") << "F05"
                             << "";
        QTest::newRow("a chord sequence") << "Ctrl+A, Ctrl+B"
                                          << "";
        QTest::newRow("punctuation") << "Ctrl+Alt+-"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void keysAreReadAndWrittenTheProgramsWay()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        const auto hotkey = settings::parseHotkey(typed);
        // A refused text parses to an empty result, compared here as an empty string.
        QCOMPARE(hotkey ? hotkey->text() : QString(), text);
        // What the program writes reads back as the same key.
        if (hotkey)
            QCOMPARE(settings::parseHotkey(hotkey->text()), hotkey);
    }

    void storedKeyReadsBackAndDamagedTextReadsAsNone()
    {
        QTemporaryDir dir;
        settings::SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
        // A store with nothing saved reads as no key.
        QVERIFY(!settings::readHotkey(store));
        settings::saveHotkey(store, settings::parseHotkey(QStringLiteral("ctrl+alt+m")));
        // Saving writes the key's text under "Hotkey".
        QCOMPARE(store.get(QStringLiteral("Hotkey")), QStringLiteral("Ctrl+Alt+M"));
        QCOMPARE(settings::readHotkey(store)->text(), QStringLiteral("Ctrl+Alt+M"));
        // Saving no key clears the entry, so it reads as none again.
        settings::saveHotkey(store, std::nullopt);
        QVERIFY(!settings::readHotkey(store));
        // Text that does not parse, written straight into the store, reads as no key rather than
        // failing.
        store.save(QStringLiteral("Hotkey"), QStringLiteral("Ctrl+Alt+Nothing"));
        QVERIFY(!settings::readHotkey(store));
    }
};

QTEST_GUILESS_MAIN(TestHotkey)
#include "tst_hotkey.moc"
