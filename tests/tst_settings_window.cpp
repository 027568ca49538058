/*
 * Drives the program's settings window as a user, keyboard or screen reader would, and checks what
 * the window shows, what it writes into AppSettings, and what reaches the settings store and file.
 * Each test builds a ProgramFixture, usually seeds it with writeUserSettings(Active as text,
 * Passes, PassesZero), starts the program, and opens the settings window from the main window's
 * menu. The two number lists stay parked below the picture box until a box opens one: List2
 * belongs to txtPasses and List1 to txtPassesZero. Message boxes are answered ahead with
 * setNextAnswer and read back with lastShown, once forgetLastShown has cleared the previous one.
 */
#include "fakes/desktop_font.h"
#include "fakes/program_fixture.h"
#include "ui/design_palette.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/message_box.h"
#include "ui/twips.h"
#include "ui_pixels.h"

#include <QAccessible>
#include <QApplication>
#include <QScopeGuard>
#include <QTest>

#include <cstdlib>

using fakes::ProgramFixture;

namespace {

// Opens the settings window the way the user does, from the main window.
ui::frmSetClean* openSettings(modMain::Program& program)
{
    // Triggering the menu item swaps the windows. Flushing DeferredDelete events destroys any
    // window closed with deleteLater before the caller asks which windows are loaded, as
    // opensWithTheStoredValues does.
    program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Null if no settings window is loaded. Most callers use the pointer without checking it.
    return program.loadedSettingsWindow();
}

void clickBox(QLineEdit* box)
{
    // A real mouse click, not a direct call, so the box's own click handling decides whether a
    // list opens. As typingRightAfterAClickIsAnswered shows, the keyboard focus stays on the box.
    QTest::mouseClick(box, Qt::LeftButton);
}

void pick(QListWidget* list, const QString& number)
{
    // Exact matching, so "1" does not also find "12". The items are the numbers as text.
    const auto found = list->findItems(number, Qt::MatchExactly);
    // A failure here marks the test failed but returns only from pick, so the caller's next checks
    // still run.
    QVERIFY(!found.isEmpty());
    // visualItemRect is in viewport coordinates, so the click goes to the viewport rather than to
    // the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

bool isParked(const QListWidget* list)
{
    // Parked is judged by the list's top alone: kListParkedTop is in twips, so it is converted to
    // pixels before comparing. An open list sits at kListShownTop.
    return list->y() == ui::pixels(ui::frmSetClean::kListParkedTop);
}

} // namespace

// Each slot builds its own fixture, so no settings carry from one test to the next. The only
// exception is choicesSurviveExitAndARestart, which starts the same fixture twice.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensWithTheStoredValues()
    {
        ProgramFixture fixture;
        // Active "1", Passes 0, PassesZero 4. Passes 0 is what leaves the zero box enabled.
        fixture.writeUserSettings(QStringLiteral("1"), 0, 4);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        QVERIFY(window);
        // Once the settings window is open the main window is gone, so only one of the two is
        // loaded at a time.
        QCOMPARE(program.loadedMainWindow(), nullptr);
        QCOMPARE(window->windowTitle(), QStringLiteral("Set Orvelle"));
        // MessageTitle follows the window in front: "Set Orvelle" here, "Main Menu" after
        // returning (see openingAndReturningKeepsPlaceAndSize).
        QCOMPARE(program.MessageTitle, QStringLiteral("Set Orvelle"));
        QCOMPARE(window->txtPasses->text(), QStringLiteral("0"));
        QCOMPARE(window->txtPassesZero->text(), QStringLiteral("4"));
        QVERIFY(window->txtPassesZero->isEnabled());
        QVERIFY(window->chkActive->isChecked());
        QCOMPARE(window->lblActive->text(), QStringLiteral("  Activated"));
        // Green (0, 128, 0) marks activated; checkBoxSwitchesTheMode shows red (255, 0, 0) for
        // deactivated.
        QCOMPARE(window->lblActive->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCOMPARE(window->Frame1->title(), QStringLiteral("Setup Auto Clean Memory"));
        QCOMPARE(window->Label3->text(), QStringLiteral(" Standard Passes"));
        QCOMPARE(window->Label1->text(), QStringLiteral(" Passes Until Zero"));
        QCOMPARE(window->cmdMain->text(), QStringLiteral("Main"));
        // Two characters hold the largest number either list offers, 99.
        QCOMPARE(window->txtPasses->maxLength(), 2);
        // With the focus proxy, giving the window focus lands on cmdMain. This is why
        // enterPressesTheFocusedButton finds cmdMain focused at open.
        QCOMPARE(window->focusProxy(), window->cmdMain);
        // Both lists start out of sight.
        QVERIFY(window->List1->y() > window->picCFXPBugFixfrmSetClean->height());
        QVERIFY(window->List2->y() > window->picCFXPBugFixfrmSetClean->height());
    }

    // A stored Active other than 0 or 1 is damaged: it reads as off, the
    // mode the program then runs in, and the window shows just that.
    void activeOtherThanZeroOrOneShowsTheModeInUse()
    {
        ProgramFixture fixture;
        // Active "7", Passes 3, PassesZero 1.
        fixture.writeUserSettings(QStringLiteral("7"), 3, 1);
        auto& program = fixture.start();
        // The damaged value already reads as 0 at start, before the window exists, so the window
        // shows what AppSettings holds.
        QCOMPARE(program.AppSettings.Active, 0);
        auto* window = openSettings(program);
        QVERIFY(!window->chkActive->isChecked());
        QCOMPARE(window->lblActive->text(), QStringLiteral("  Deactivated"));
        QCOMPARE(window->lblActive->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // Passes is 3 here, and any nonzero standard count greys the zero box (the 5 and 99 rows
        // below show the same).
        QVERIFY(!window->txtPassesZero->isEnabled());
    }

    void pickingStandardPassesTakesEffectAtOnce_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("zeroBoxEnabled");
        // Only 0 enables the zero box; the other two rows cover a middle value and the list's last
        // value.
        QTest::newRow("0 selects passes until zero") << QStringLiteral("0") << true;
        QTest::newRow("5 standard passes") << QStringLiteral("5") << false;
        QTest::newRow("99, the last") << QStringLiteral("99") << false;
    }

    void pickingStandardPassesTakesEffectAtOnce()
    {
        QFETCH(QString, picked);
        QFETCH(bool, zeroBoxEnabled);
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("1"), 2, 1);
        auto& program = fixture.start();
        auto* window = openSettings(program);

        clickBox(window->txtPasses);
        QCOMPARE(window->List2->y(), ui::pixels(ui::frmSetClean::kListShownTop));
        // 100 items, 0 through 99, so the last row's 99 is the final item.
        QCOMPARE(window->List2->count(), 100);
        QCOMPARE(window->List2->item(0)->text(), QStringLiteral("0"));
        pick(window->List2, picked);

        QCOMPARE(window->txtPasses->text(), picked);
        // AppSettings changes on the pick itself, before the window unloads.
        QCOMPARE(program.AppSettings.Passes, picked.toInt());
        QCOMPARE(window->txtPassesZero->isEnabled(), zeroBoxEnabled);
        QVERIFY(isParked(window->List2));
        // The store hears of it only when the window unloads.
        QCOMPARE(fixture.store().get(QStringLiteral("Passes")), QStringLiteral("2"));
    }

    void pickingPassesUntilZero()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("1"), 0, 1);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        clickBox(window->txtPassesZero);
        // 99 items starting at 1: passes until zero run from 1 to 99 and offer no 0.
        QCOMPARE(window->List1->count(), 99);
        QCOMPARE(window->List1->item(0)->text(), QStringLiteral("1"));
        // The zero box's list opens only because Passes was stored as 0.
        pick(window->List1, QStringLiteral("12"));
        QCOMPARE(window->txtPassesZero->text(), QStringLiteral("12"));
        QCOMPARE(program.AppSettings.PassesZero, 12);
        QVERIFY(isParked(window->List1));
    }

    void typingIsAnsweredWithAMessage_data()
    {
        QTest::addColumn<bool>("zeroBox");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        // Letters, digits, Backspace and Enter all get the same message, and none of them changes
        // the box.
        QTest::newRow("letter") << false << int(Qt::Key_A) << QStringLiteral("a");
        QTest::newRow("digit") << false << int(Qt::Key_5) << QStringLiteral("5");
        // Backspace carries empty text but is still answered.
        QTest::newRow("backspace") << false << int(Qt::Key_Backspace) << QString();
        QTest::newRow("enter") << true << int(Qt::Key_Return) << QStringLiteral("\r");
        QTest::newRow("digit in the zero box") << true << int(Qt::Key_7) << QStringLiteral("7");
    }

    void typingIsAnsweredWithAMessage()
    {
        QFETCH(bool, zeroBox);
        QFETCH(int, key);
        QFETCH(QString, text);
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 3);
        auto* window = openSettings(fixture.start());
        QLineEdit* box = zeroBox ? window->txtPassesZero : window->txtPasses;
        const QString before = box->text();

        // Clearing first means has_value proves that this key press showed the message. Answering
        // 1 ahead lets the message box return instead of waiting for a user.
        ui::MessageBox::forgetLastShown();
        ui::MessageBox::setNextAnswer(1);
        // A hand-built event delivered with sendEvent reaches the box directly, carrying exactly
        // the text each row sets, such as "\r" for Enter.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &press);

        const auto shown = ui::MessageBox::lastShown();
        QVERIFY(shown.has_value());
        QCOMPARE(shown->prompt, QStringLiteral("Click The Box To Select From The List!\r\n"
                                               "Click OK Button To Return."));
        QCOMPARE(shown->style, 16);
        QCOMPARE(shown->title, QStringLiteral("Set Orvelle"));
        // The key is refused as well as answered: the text is unchanged.
        QCOMPARE(box->text(), before);
    }

    // The message answering a key in a box speaks of clicks; a screen
    // reader also hears which keys open the list.
    void theMessageTellsAScreenReaderWhichKeysOpenTheList()
    {
        ProgramFixture fixture;
        auto* window = openSettings(fixture.start());
        ui::MessageBox::forgetLastShown();
        ui::MessageBox::setNextAnswer(1);
        // keyClick this time, so the message also comes up through QTest's normal key path.
        QTest::keyClick(window->txtPasses, Qt::Key_A);
        const auto shown = ui::MessageBox::lastShown();
        QVERIFY(shown.has_value());
        // The prompt speaks only of clicks; the accessible description adds the keys that
        // keyboardOpensAndPicks uses.
        QCOMPARE(shown->accessibleDescription, QStringLiteral("Alt+Down or F4 opens the list."));
    }

    // Enter presses "Main" when it has the focus, as Space does.
    void enterPressesTheFocusedButton()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* window = openSettings(program);
        // Focus starts on cmdMain, the window's focus proxy.
        QCOMPARE(window->focusWidget(), window->cmdMain);
        QTest::keyClick(window->cmdMain, Qt::Key_Return);
        // QTRY_VERIFY polls, since the switch back to the main window may complete only through
        // the event loop.
        QTRY_VERIFY(program.loadedMainWindow());
        QVERIFY(!program.loadedSettingsWindow());
    }

    // The check box is drawn as large as the desktop's text makes the rest
    // of the window: its box grows from the style's 13 pixels by the same
    // ratio as every twip.
    void theCheckBoxGrowsWithTheText_data()
    {
        // 9 pt is the base size; 16 pt and 20 pt scale the box to about 23.1 and 28.9 pixels.
        QTest::addColumn<double>("pointSize");
        QTest::newRow("9 pt") << 9.0;
        QTest::newRow("16 pt") << 16.0;
        QTest::newRow("20 pt") << 20.0;
    }

    void theCheckBoxGrowsWithTheText()
    {
        QFETCH(double, pointSize);
        // Constructed before the fixture and kept to the end of the test, so the window is built
        // under this point size.
        const fakes::DesktopFont desktopFont(pointSize);

        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("1"), 0, 1);
        auto* window = openSettings(fixture.start());
        // grab draws the check box as laid out, so the window must first be exposed with its final
        // sizes.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // What is drawn of the box: its frame and tick, which stand out
        // from the window's face (the box's white inside barely does).
        const QImage drawn = window->chkActive->grab().toImage();
        // The face colour is the background every pixel of the grab is measured against.
        const QColor face = ui::designColour(design::kWindowFace);
        QRect box;
        // Grows a bounding rectangle over every pixel whose contrast with the face exceeds 1.5.
        // The result is the extent of the frame and tick.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (contrast(drawn.pixelColor(x, y), face) > 1.5)
                    box |= QRect(x, y, 1, 1);
        // The ratio is never below 1, so a small font never shrinks the box under 13 pixels. For
        // example, 16 pt gives 13 × 16 / 9 ≈ 23.1.
        const double expected = 13.0 * std::max(1.0, pointSize / 9.0);
        // Within a tenth, and the pixel or two of the style's own frame.
        const double slack = expected / 10 + 1;
        QVERIFY2(std::abs(box.width() - expected) <= slack &&
                     std::abs(box.height() - expected) <= slack,
                 qPrintable(QStringLiteral("%1 x %2, not about %3")
                                .arg(box.width())
                                .arg(box.height())
                                .arg(expected)));
        // Active is stored as "1", so the tick is drawn and counted in the measured box.
        QVERIFY(window->chkActive->isChecked());
    }

    void tabMovesOnWithoutAMessage()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 3);
        auto* window = openSettings(fixture.start());
        ui::MessageBox::forgetLastShown();
        // Tab carries "\t" as text, yet unlike other keys it is not answered with a message.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QCoreApplication::sendEvent(window->txtPasses, &tab);
        QVERIFY(!ui::MessageBox::lastShown().has_value());
    }

    // Delete, cut and paste change a text box without a key press; the
    // boxes refuse them, so the text always shows what AppSettings holds.
    void editingWithoutTypingIsRefused()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 4, 1);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        ui::MessageBox::forgetLastShown();
        // In an editable line edit, selecting all and pressing Delete would empty the box.
        window->txtPasses->selectAll();
        QTest::keyClick(window->txtPasses, Qt::Key_Delete);
        // A middle click pastes the selection on X11; here it must change nothing.
        QTest::mouseClick(window->txtPasses, Qt::MiddleButton);
        // No context menu, so Cut and Paste are never offered.
        QCOMPARE(window->txtPasses->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(window->txtPasses->isReadOnly());
        QCOMPARE(window->txtPasses->text(), QStringLiteral("4"));
        QCOMPARE(program.AppSettings.Passes, 4);
        // Passes stays 4, so the zero box stays grey.
        QVERIFY(!window->txtPassesZero->isEnabled());
        QVERIFY(!ui::MessageBox::lastShown().has_value());
    }

    void checkBoxSwitchesTheMode()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.start();
        auto* window = openSettings(program);

        // Each click flips Active, and the label text and colour change with it at once.
        window->chkActive->click();
        QCOMPARE(program.AppSettings.Active, 1);
        QCOMPARE(window->lblActive->text(), QStringLiteral("  Activated"));
        QCOMPARE(window->lblActive->palette().color(QPalette::WindowText), QColor(0, 128, 0));

        window->chkActive->click();
        QCOMPARE(program.AppSettings.Active, 0);
        QCOMPARE(window->lblActive->text(), QStringLiteral("  Deactivated"));
        QCOMPARE(window->lblActive->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }

    void theListOpenedLastIsInFront()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto* window = openSettings(fixture.start());
        // Both lists open at the same top. The one opened last comes later among its parent's
        // children, so it is painted over the other.
        clickBox(window->txtPasses);
        clickBox(window->txtPassesZero);
        QCOMPARE(window->List1->y(), window->List2->y());
        const auto siblings = window->picCFXPBugFixfrmSetClean->children();
        QVERIFY(siblings.indexOf(window->List1) > siblings.indexOf(window->List2));

        // Opening List2 again raises it back above List1.
        clickBox(window->txtPasses);
        const auto again = window->picCFXPBugFixfrmSetClean->children();
        QVERIFY(again.indexOf(window->List2) > again.indexOf(window->List1));
    }

    // Tab passes every control a user can see, top to bottom, and never a
    // parked list; an open list comes right after its box.
    void parkedListsAreOutOfTheTabOrder()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto* window = openSettings(fixture.start());
        // Picking 0 enables the zero box so it joins the tab order, and it parks List2 again.
        clickBox(window->txtPasses);
        pick(window->List2, QStringLiteral("0"));

        QList<QWidget*> stops;
        // Starts the round from cmdMain with a tab focus reason, as a Tab press would.
        window->cmdMain->setFocus(Qt::TabFocusReason);
        // Five presses record five stops: the four visible controls, then cmdMain again after
        // wrapping round.
        for (int tab = 0; tab < 5; ++tab) {
            stops << window->focusWidget();
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        }
        // Top to bottom, then round again.
        QCOMPARE(stops, (QList<QWidget*>{window->cmdMain, window->chkActive, window->txtPasses,
                                         window->txtPassesZero, window->cmdMain}));
        for (QListWidget* list : {window->List1, window->List2}) {
            QVERIFY(list->y() > window->picCFXPBugFixfrmSetClean->height());
            QVERIFY(!list->isVisible());
            // The invisible state makes a screen reader skip the parked lists as well.
            QVERIFY(QAccessible::queryAccessibleInterface(list)->state().invisible);
        }
    }

    void keyboardOpensAndPicks_data()
    {
        QTest::addColumn<bool>("zeroBox");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("picked");
        // Modifiers are kept in an int column and cast back to KeyboardModifiers when used.
        const int alt = Qt::AltModifier;
        const int none = Qt::NoModifier;
        // Standard rows open on the stored 5: two downs reach 7, one up reaches 4, none keeps 5.
        // The zero box row opens on 2, and three downs reach 5.
        QTest::newRow("Alt+Down, two down")
            << false << int(Qt::Key_Down) << alt << 2 << QStringLiteral("7");
        QTest::newRow("F4, one up")
            << false << int(Qt::Key_F4) << none << -1 << QStringLiteral("4");
        QTest::newRow("F4, none: the current number")
            << false << int(Qt::Key_F4) << none << 0 << QStringLiteral("5");
        QTest::newRow("zero box, Alt+Down")
            << true << int(Qt::Key_Down) << alt << 3 << QStringLiteral("5");
    }

    void keyboardOpensAndPicks()
    {
        QFETCH(bool, zeroBox);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, downs);
        QFETCH(QString, picked);
        ProgramFixture fixture;
        // Zero box rows store Passes 0 so that box is enabled. Standard rows store Passes 5, the
        // number the list opens on.
        fixture.writeUserSettings(QStringLiteral("0"), zeroBox ? 0 : 5, 2);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        QLineEdit* box = zeroBox ? window->txtPassesZero : window->txtPasses;
        QListWidget* list = zeroBox ? window->List1 : window->List2;
        const QString before = box->text();
        ui::MessageBox::forgetLastShown();

        box->setFocus(Qt::TabFocusReason);
        // Opening the list from the keyboard moves the focus into the list, unlike a click.
        QTest::keyClick(box, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(list->isVisible());
        QCOMPARE(list->y(), ui::pixels(ui::frmSetClean::kListShownTop));
        QCOMPARE(window->focusWidget(), list);
        // The list opens on the box's current number, already selected, so Enter with no moves
        // picks that same number.
        QCOMPARE(list->currentItem()->text(), before);
        QVERIFY(list->currentItem()->isSelected());

        for (int step = 0; step < std::abs(downs); ++step)
            QTest::keyClick(list, downs > 0 ? Qt::Key_Down : Qt::Key_Up);
        // The arrows only move; Enter picks.
        QCOMPARE(box->text(), before);
        // Return picks the current item: it sets the box and AppSettings, parks the list and
        // returns focus to the box.
        QTest::keyClick(list, Qt::Key_Return);

        QCOMPARE(box->text(), picked);
        const qint32 stored = zeroBox ? program.AppSettings.PassesZero : program.AppSettings.Passes;
        QCOMPARE(stored, picked.toInt());
        QVERIFY(isParked(list));
        QVERIFY(!list->isVisible());
        QCOMPARE(window->focusWidget(), box);
        QVERIFY(!ui::MessageBox::lastShown().has_value());
    }

    void escapeClosesTheListUnchanged()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 6, 1);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        window->txtPasses->setFocus(Qt::TabFocusReason);
        // F4 opens List2 on 6, and Down moves to 7. Escape then drops that move, so both the box
        // and AppSettings keep 6.
        QTest::keyClick(window->txtPasses, Qt::Key_F4);
        QTest::keyClick(window->List2, Qt::Key_Down);
        QTest::keyClick(window->List2, Qt::Key_Escape);
        QCOMPARE(window->txtPasses->text(), QStringLiteral("6"));
        QCOMPARE(program.AppSettings.Passes, 6);
        QVERIFY(isParked(window->List2));
        QVERIFY(!window->List2->isVisible());
        // Escape also returns the focus to the box.
        QCOMPARE(window->focusWidget(), window->txtPasses);
    }

    // A click opens the list for the mouse and leaves the keyboard on the
    // box: a key typed right after it is answered with the message.
    void typingRightAfterAClickIsAnswered_data()
    {
        QTest::addColumn<bool>("zeroBox");
        QTest::newRow("standard passes") << false;
        QTest::newRow("passes until zero") << true;
    }

    void typingRightAfterAClickIsAnswered()
    {
        QFETCH(bool, zeroBox);
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 3);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        QLineEdit* box = zeroBox ? window->txtPassesZero : window->txtPasses;
        QListWidget* list = zeroBox ? window->List1 : window->List2;
        const QString before = box->text();
        ui::MessageBox::forgetLastShown();
        ui::MessageBox::setNextAnswer(1);

        // The click opens the list but leaves focus on the box, so the next key goes to the box
        // and not to the list.
        clickBox(box);
        QVERIFY(list->isVisible());
        QCOMPARE(window->focusWidget(), box);
        QTest::keyClick(window->focusWidget(), Qt::Key_4);

        QVERIFY(ui::MessageBox::lastShown().has_value());
        QCOMPARE(box->text(), before);
        // The typed 4 reaches neither value.
        QCOMPARE(program.AppSettings.Passes, 0);
        QCOMPARE(program.AppSettings.PassesZero, 3);
        // The mouse still picks from the open list.
        pick(list, QStringLiteral("9"));
        QCOMPARE(box->text(), QStringLiteral("9"));
    }

    // A greyed "Passes Until Zero" box has no Click: it opens no list, and
    // a list opened before it was greyed takes no pick.
    void aGreyedBoxOpensNoListAndTakesNoPick()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 5, 3);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        // Passes 5 greys the zero box from the start.
        QVERIFY(!window->txtPassesZero->isEnabled());
        // A disabled widget receives no mouse click, so List1 stays parked.
        clickBox(window->txtPassesZero);
        QVERIFY(!window->List1->isVisible());
        QVERIFY(window->List1->y() > window->picCFXPBugFixfrmSetClean->height());

        // Picking 0 enables the zero box, so its list can open.
        clickBox(window->txtPasses);
        pick(window->List2, QStringLiteral("0"));
        clickBox(window->txtPassesZero);
        QVERIFY(window->List1->isVisible());
        // Picking 4 while List1 is open greys the zero box and hides List1.
        clickBox(window->txtPasses);
        pick(window->List2, QStringLiteral("4"));
        QVERIFY(!window->txtPassesZero->isEnabled());
        QVERIFY(!window->List1->isVisible());
        // Row 7 holds 8, since List1 starts at 1; Enter on the greyed box's list is refused and
        // PassesZero stays 3.
        window->List1->setCurrentRow(7);
        QTest::keyClick(window->List1, Qt::Key_Return);
        QCOMPARE(window->txtPassesZero->text(), QStringLiteral("3"));
        QCOMPARE(program.AppSettings.PassesZero, 3);
    }

    // The frame names the group; the picture box inside it has a name of
    // its own, so a screen reader does not say the frame's twice.
    void theFrameAloneCarriesTheGroupsName()
    {
        ProgramFixture fixture;
        auto* window = openSettings(fixture.start());
        // The frame's accessible name is its title.
        QCOMPARE(QAccessible::queryAccessibleInterface(window->Frame1)->text(QAccessible::Name),
                 QStringLiteral("Setup Auto Clean Memory"));
        const QString fillerName =
            QAccessible::queryAccessibleInterface(window->picCFXPBugFixfrmSetClean)
                ->text(QAccessible::Name);
        // The picture box must have a name of its own, distinct from the frame's.
        QVERIFY(!fillerName.isEmpty());
        QVERIFY(fillerName != QStringLiteral("Setup Auto Clean Memory"));
    }

    // What a screen reader finds on a box: read-only text whose value is
    // the number, the balloon's help text, and an action opening the list.
    void screenReadersReadTheBoxes()
    {
        ProgramFixture fixture;
        // PassesZero 42, with Passes 0 so the zero box is enabled.
        fixture.writeUserSettings(QStringLiteral("0"), 0, 42);
        auto* window = openSettings(fixture.start());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(window->txtPassesZero);
        QVERIFY(box);
        QVERIFY(box->state().readOnly);
        QVERIFY(!box->state().editable);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Passes Until Zero"));
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("42"));
        QVERIFY(box->textInterface());
        QCOMPARE(box->textInterface()->text(0, box->textInterface()->characterCount()),
                 QStringLiteral("42"));
        // Read-only text with no editable interface, matching the refusal of edits shown in
        // editingWithoutTypingIsRefused.
        QVERIFY(!box->editableTextInterface());
        QCOMPARE(box->text(QAccessible::Description),
                 QStringLiteral("Click the box to select from the list how many Passes Until "
                                "Zero you will like to perform before stopped the Auto mode. "
                                "Note: To use this box the Standard Passes box must be set to 0 "
                                "[ZERO]."));

        QAccessibleActionInterface* actions = box->actionInterface();
        QVERIFY(actions);
        // The show-menu action opens the list just as a click does, on the box's current value.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(window->List1->isVisible());
        QCOMPARE(window->List1->currentItem()->text(), QStringLiteral("42"));
        // Once shown, the list no longer reports itself as invisible.
        QVERIFY(!QAccessible::queryAccessibleInterface(window->List1)->state().invisible);
    }

    void openingAndReturningKeepsPlaceAndSize()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.start();
        // Place and size are compared in twips, the units geometryTwips reports.
        const auto before = program.mainWindow()->geometryTwips();

        auto* window = openSettings(program);
        const auto settingsGeometry = window->geometryTwips();
        // The settings window takes the main window's exact place and size.
        QCOMPARE(settingsGeometry.Left, before.Left);
        QCOMPARE(settingsGeometry.Top, before.Top);
        QCOMPARE(settingsGeometry.Height, before.Height);
        QCOMPARE(settingsGeometry.Width, before.Width);

        window->cmdMain->click();
        // Flushing deferred deletes lets loadedSettingsWindow report null after Main has been
        // pressed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(program.loadedSettingsWindow(), nullptr);
        const auto after = program.mainWindow()->geometryTwips();
        QCOMPARE(after.Left, before.Left);
        QCOMPARE(after.Top, before.Top);
        QCOMPARE(after.Height, before.Height);
        QCOMPARE(after.Width, before.Width);
        QCOMPARE(program.mainWindow()->windowTitle(), QStringLiteral("Kesto Orvelle - Main Menu"));
        QCOMPARE(program.MessageTitle, QStringLiteral("Main Menu"));
    }

    void choicesSurviveExitAndARestart_data()
    {
        // Settled homes have stored settings; Fresh ones start with no settings folder.
        QTest::addColumn<ProgramFixture::Home>("home");
        QTest::newRow("settings stored before") << ProgramFixture::Home::Settled;
        QTest::newRow("a fresh account, no settings folder") << ProgramFixture::Home::Fresh;
    }

    void choicesSurviveExitAndARestart()
    {
        QFETCH(ProgramFixture::Home, home);
        ProgramFixture fixture(home);
        // Only the settled home gets stored settings; the fresh one starts from whatever the
        // program writes for itself.
        if (home == ProgramFixture::Home::Settled)
            fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        {
            // This run's program is scoped so the second start below gets a separate run.
            auto& program = fixture.start();
            auto* window = openSettings(program);
            window->chkActive->click();
            // The zero box is picked first, while it is still enabled; picking 8 standard passes
            // afterwards greys it.
            clickBox(window->txtPassesZero);
            pick(window->List1, QStringLiteral("6"));
            clickBox(window->txtPasses);
            pick(window->List2, QStringLiteral("8"));
            window->cmdMain->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The start item is enabled once Active is on.
            QVERIFY(program.mainWindow()->mnuStartAutoCleanMemoryItem->isEnabled());
            program.mainWindow()->mnuExitItem->trigger();
            // Exiting from the menu ends the run once; ends counts each end.
            QCOMPARE(fixture.ends, 1);
        }
        // The second start reads the values back from the settings file.
        auto& restarted = fixture.start();
        QCOMPARE(restarted.AppSettings.Active, 1);
        QCOMPARE(restarted.AppSettings.Passes, 8);
        QCOMPARE(restarted.AppSettings.PassesZero, 6);
        // They are in the file, not only in the store the run holds.
        const settings::SettingsStore stored(fixture.settingsFile());
        QCOMPARE(stored.get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(stored.get(QStringLiteral("Passes")), QStringLiteral("8"));
        QCOMPARE(stored.get(QStringLiteral("PassesZero")), QStringLiteral("6"));
        // The window's place is stored too, not only the choices.
        QVERIFY(!stored.get(QStringLiteral("Left")).isEmpty());
    }

    void closingTheSettingsWindowStoresItsValues()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        auto& program = fixture.start();
        auto* window = openSettings(program);
        window->chkActive->click();
        // Move takes twips, which is why Left reads back as 2400.
        window->Move(2400, 1800);
        window->close();
        // The store has the values right after close, without flushing deferred deletes first.
        QCOMPARE(fixture.store().get(QStringLiteral("Active")), QStringLiteral("1"));
        QCOMPARE(fixture.store().get(QStringLiteral("Left")), QStringLiteral("2400"));
        QCOMPARE(program.loadedSettingsWindow(), nullptr);
        QCOMPARE(program.loadedMainWindow(), nullptr);
        // The last window closed: the program ends.
        QCOMPARE(fixture.ends, 1);
    }

    // Going from one window to the other never ends the program.
    void switchingWindowsDoesNotEnd()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        // Returning through Main swaps the windows without ending the program, so ends stays 0.
        openSettings(program)->cmdMain->click();
        QCOMPARE(fixture.ends, 0);
        QVERIFY(program.loadedMainWindow());
    }
};

// QTEST_MAIN builds a full QApplication, which these widget tests need.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
