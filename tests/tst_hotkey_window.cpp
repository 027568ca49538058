// The window that sets the system-wide key, driven as a user drives it:
// opened from the Settings menu, keys pressed into it, answered with Enter
// or Escape. The desktop's key grab is a fake that says which keys other
// programs hold; the settings store is a real one in a temporary folder.

#include "fakes/fake_global_hotkey.h"
#include "fakes/program_fixture.h"
#include "ui/announcer.h"
#include "ui/frmMain.h"
#include "ui/hotkey_window.h"
#include "ui/memory_monitor.h"
#include "ui/session_settings.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using fakes::ProgramFixture;

namespace {

using Keys = QList<QKeyCombination>;

const QString kStoredKey = QStringLiteral("Ctrl+Alt+J");

QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    return QAccessible::queryAccessibleInterface(widget)->text(kind);
}

} // namespace

class TestHotkeyWindow : public QObject
{
    Q_OBJECT

    // The run's key grab, made by the program's monitor.
    fakes::FakeGlobalHotkey* grab_ = nullptr;

    // A run with Ctrl+Alt+J stored and taken, its window shown and active,
    // and the key's window opened from the Settings menu by keyboard.
    ui::HotkeyWindow* openHotkeyWindow(ProgramFixture& fixture)
    {
        auto values = ProgramFixture::userSettings(QStringLiteral("0"), 0, 1);
        values[QStringLiteral("Hotkey")] = kStoredKey;
        fixture.writeSettings(values);
        auto* main = fixture.start().mainWindow();
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main))
            return nullptr;
        // Alt+S opens "Settings"; the key's item is its last: Up from the
        // top wraps round to it.
        QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
        if (!QTest::qWaitFor([&] { return main->mnuSettingsItem->isVisible(); }))
            return nullptr;
        QTest::keyClick(main->mnuSettingsItem, Qt::Key_Up);
        if (main->mnuSettingsItem->activeAction() != fixture.monitor().session().hotkeyAction())
            return nullptr;
        QTest::keyClick(main->mnuSettingsItem, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return fixture.monitor().hotkeyWindow() != nullptr; }))
            return nullptr;
        auto* window = fixture.monitor().hotkeyWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

    QString menuItem(ProgramFixture& fixture)
    {
        return fixture.monitor().session().hotkeyAction()->text();
    }

private slots:
    void init()
    {
        ui::MemoryMonitor::setGlobalHotkeyFactory([this] {
            auto grab = std::make_unique<fakes::FakeGlobalHotkey>(
                QStringList{QStringLiteral("Ctrl+Alt+K")});
            grab_ = grab.get();
            return grab;
        });
    }

    void cleanup()
    {
        ui::MemoryMonitor::setGlobalHotkeyFactory({});
        grab_ = nullptr;
    }

    void theWindowOpensOnTheKeyInUse()
    {
        ProgramFixture fixture;
        auto* window = openHotkeyWindow(fixture);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Kesto Orvelle - System-Wide Key"));
        // Modal to the main window, whose menus wait for the answer.
        QVERIFY(window->isModal() || window->windowModality() == Qt::WindowModal);
        QCOMPARE(window->parentWidget(), fixture.program().loadedMainWindow());
        QCOMPARE(QApplication::focusWidget(), window->keyEdit());
        QCOMPARE(window->keyEdit()->keySequence(), QKeySequence(kStoredKey));
        QCOMPARE(menuItem(fixture), QStringLiteral("System-Wide Key: ") + kStoredKey);
    }

    // Keys pressed into the window, then Enter: the key is taken and
    // stored and the menu shows it, or the window says why not and
    // nothing changes.
    void keysPressedAreTakenOrRefused_data()
    {
        QTest::addColumn<Keys>("pressed");
        QTest::addColumn<QString>("taken"); // empty: refused
        QTest::addColumn<QString>("refusal");
        const QString noModifier =
            QStringLiteral("A key without Ctrl, Alt or Meta must be a function key: any other "
                           "would be taken from every program you type into.");
        const QString noKey = QStringLiteral("A system-wide key is a letter, a digit, F1 to F24 "
                                             "or a key such as Space, Home or PgUp.");
        QTest::newRow("Ctrl+Alt+M")
            << Keys{Qt::CTRL | Qt::ALT | Qt::Key_M} << QStringLiteral("Ctrl+Alt+M") << QString();
        QTest::newRow("the last of two combinations")
            << Keys{Qt::CTRL | Qt::ALT | Qt::Key_M, Qt::META | Qt::Key_F5}
            << QStringLiteral("Meta+F5") << QString();
        QTest::newRow("a function key alone")
            << Keys{QKeyCombination(Qt::Key_F9)} << QStringLiteral("F9") << QString();
        QTest::newRow("a letter alone")
            << Keys{QKeyCombination(Qt::Key_M)} << QString() << noModifier;
        QTest::newRow("Shift and a letter")
            << Keys{Qt::SHIFT | Qt::Key_M} << QString() << noModifier;
        QTest::newRow("punctuation")
            << Keys{Qt::CTRL | Qt::ALT | Qt::Key_Minus} << QString() << noKey;
        QTest::newRow("held by another program")
            << Keys{Qt::CTRL | Qt::ALT | Qt::Key_K} << QString()
            << QStringLiteral("Ctrl+Alt+K is already taken by another program.");
    }

    void keysPressedAreTakenOrRefused()
    {
        QFETCH(Keys, pressed);
        QFETCH(QString, taken);
        QFETCH(QString, refusal);
        ProgramFixture fixture;
        auto* window = openHotkeyWindow(fixture);
        QVERIFY(window);
        QPointer<ui::HotkeyWindow> watched(window);
        for (const QKeyCombination keys : pressed)
            QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        if (!taken.isEmpty()) {
            QTRY_VERIFY(!watched || !watched->isVisible());
            QCOMPARE(fixture.stored("Hotkey"), taken);
            QCOMPARE(menuItem(fixture), QStringLiteral("System-Wide Key: ") + taken);
            QVERIFY(grab_->held);
            QCOMPARE(grab_->held->text(), taken);
            return;
        }
        // Refused: said in the window, which stays open, and to a screen
        // reader wherever the focus is; nothing is stored or given up.
        QVERIFY(window->isVisible());
        QCOMPARE(window->message()->text(), refusal);
        QVERIFY(window->message()->isVisible());
        QWidget* notification = ui::announcementOf(window);
        QVERIFY(notification && notification->isVisible());
        QCOMPARE(accessibleText(notification, QAccessible::Name), refusal);
        QCOMPARE(accessibleText(window->keyEdit(), QAccessible::Description), refusal);
        QCOMPARE(fixture.stored("Hotkey"), kStoredKey);
        QCOMPARE(menuItem(fixture), QStringLiteral("System-Wide Key: ") + kStoredKey);
        QVERIFY(grab_->held);
        QCOMPARE(grab_->held->text(), kStoredKey);
        // Another key then is taken as ever.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N,
                        Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(window->message()->text(), QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!watched || !watched->isVisible());
        QCOMPARE(fixture.stored("Hotkey"), QStringLiteral("Ctrl+Alt+N"));
    }

    // "None", reached with Tab and pressed with Space, then OK with Enter.
    void noneGivesTheKeyUp()
    {
        ProgramFixture fixture;
        auto* window = openHotkeyWindow(fixture);
        QVERIFY(window);
        QPointer<ui::HotkeyWindow> watched(window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->noneButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(window->keyEdit()->keySequence().isEmpty());
        QCOMPARE(accessibleText(window->keyEdit(), QAccessible::Value), QStringLiteral("None"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!watched || !watched->isVisible());
        QCOMPARE(fixture.stored("Hotkey"), QString());
        QCOMPARE(menuItem(fixture), QStringLiteral("System-Wide Key: None"));
        QVERIFY(!grab_->held);
    }

    // Escape, or Cancel, leaves the key as it was, whatever was pressed.
    void escapeAndCancelLeaveTheKeyAsItWas_data()
    {
        QTest::addColumn<bool>("byCancel");
        QTest::newRow("Escape") << false;
        QTest::newRow("Cancel") << true;
    }

    void escapeAndCancelLeaveTheKeyAsItWas()
    {
        QFETCH(bool, byCancel);
        ProgramFixture fixture;
        auto* window = openHotkeyWindow(fixture);
        QVERIFY(window);
        QPointer<ui::HotkeyWindow> watched(window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M,
                        Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(window->keyEdit()->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+M")));
        if (byCancel) {
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), window->cancelButton());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTRY_VERIFY(!watched || !watched->isVisible());
        QCOMPARE(fixture.stored("Hotkey"), kStoredKey);
        QCOMPARE(menuItem(fixture), QStringLiteral("System-Wide Key: ") + kStoredKey);
        QCOMPARE(grab_->held->text(), kStoredKey);
    }

    // Tab runs through every part and back; each has a name a screen
    // reader says, and the editor reads as text whose value is the key.
    void keyboardAndScreenReadersReachEveryPart()
    {
        ProgramFixture fixture;
        auto* window = openHotkeyWindow(fixture);
        QVERIFY(window);
        const QList<QWidget*> order{window->keyEdit(), window->noneButton(), window->okButton(),
                                    window->cancelButton(), window->keyEdit()};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QCOMPARE(QApplication::focusWidget(), order[i]);
            QVERIFY2(!accessibleText(order[i], QAccessible::Name).isEmpty(),
                     qPrintable(order[i]->objectName()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window->keyEdit());

        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(window->keyEdit());
        QCOMPARE(edit->role(), QAccessible::EditableText);
        QCOMPARE(edit->text(QAccessible::Name), QStringLiteral("System-wide key"));
        QCOMPARE(edit->text(QAccessible::Value), kStoredKey);
        QVERIFY(edit->text(QAccessible::Description).contains(QStringLiteral("Escape")));
        QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Dialog);
        QCOMPARE(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name),
                 QStringLiteral("Kesto Orvelle - System-Wide Key"));
        window->close();
    }
};

QTEST_MAIN(TestHotkeyWindow)
#include "tst_hotkey_window.moc"
