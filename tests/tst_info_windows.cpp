/*
 * Tests the About, Help and memory-setting windows and the main window of a program started by
 * ProgramFixture, reading them as a user or a screen reader would. A modal window is examined
 * through whileModal, which has its callback run from the window's own event loop and requires
 * that callback to close the window so the opening call can return. Text is checked word for word,
 * names through QAccessible, and fit by measuring captions with each control's font metrics. The
 * font tests change the application font and restore it afterwards, then compare sizes against the
 * design figures scaled by ui::textScale().
 */
#include "fakes/program_fixture.h"
#include "ui/frmAbout.h"
#include "ui/frmHelpCont.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

using fakes::ProgramFixture;

namespace {

// Returns the list's rows as text, top to bottom; an empty list gives an empty list.
QStringList listLines(const QListWidget* list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

// Runs `whileOpen` with the modal window that `open` shows, once it shows.
void whileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& whileOpen)
{
    // Set inside the callback; still false afterwards means the callback never ran, because open()
    // returned without running the event loop.
    bool ran = false;
    // A zero timer queued before open() fires only once an event loop runs, which for a modal
    // window is its own exec loop, so activeModalWidget() is the window just opened. If whileOpen
    // leaves the window open, open() never returns.
    QTimer::singleShot(0, [&] {
        ran = true;
        whileOpen(QApplication::activeModalWidget());
    });
    open();
    QVERIFY(ran);
}

QString accessibleName(QObject* object)
{
    // A control with no accessible interface reads as an empty name, which expectNamedControls
    // counts as a failure.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

void expectNamedControls(const QList<QObject*>& controls)
{
    // Objects that are not widgets are skipped; a name of blanks alone fails, and the failure
    // names the control by its objectName.
    for (QObject* control : controls)
        if (auto* widget = qobject_cast<QWidget*>(control))
            QVERIFY2(!accessibleName(widget).trimmed().isEmpty(), qPrintable(widget->objectName()));
}

// Every caption of the window is drawn whole inside its control.
void expectNothingClipped(QWidget* window)
{
    for (auto* label : window->findChildren<QLabel*>()) {
        // Empty captions and labels hidden inside the window take no room, so they are not
        // measured.
        if (label->text().isEmpty() || !label->isVisibleTo(window))
            continue;
        // size() with no flags measures every line of the text, so a caption with line breaks must
        // fit all of its lines.
        const QSize needed = label->fontMetrics().size(0, label->text());
        // One pixel of height is allowed beyond the label; the width gets none.
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height() + 1,
                 qPrintable(window->objectName() + QLatin1Char(' ') + label->objectName()));
    }
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        // Check boxes are left out: their text sits beside an indicator, so the button's own width
        // is not its caption's room.
        if (button->text().isEmpty() || qobject_cast<QCheckBox*>(button))
            continue;
        const QSize needed = button->fontMetrics().size(0, button->text());
        // A button must be strictly wider than its caption and at least 4 pixels taller, leaving
        // room for the frame around the text.
        QVERIFY2(needed.width() < button->width() && needed.height() + 4 <= button->height(),
                 qPrintable(window->objectName() + QLatin1Char(' ') + button->objectName()));
    }
}

// Every line of the list can be read without scrolling sideways.
void expectNoSidewaysScrolling(QListWidget* list)
{
    // A hidden scroll bar alone is not enough: each row's own rectangle must also fit within the
    // viewport's width.
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(list->visualItemRect(list->item(row)).width() <= list->viewport()->width(),
                 qPrintable(list->item(row)->text()));
}

} // namespace

class TestInfoWindows : public QObject
{
    Q_OBJECT

private slots:
    void versionLine()
    {
        // Minor and build are written without padding: (1, 10, 39) gives "Version 1.10 Build 39"
        // and (2, 0, 0) gives "Version 2.0 Build 0".
        QCOMPARE(ui::versionLine(1, 10, 39), QStringLiteral("Version 1.10 Build 39"));
        QCOMPARE(ui::versionLine(2, 0, 0), QStringLiteral("Version 2.0 Build 0"));
    }

    void aboutShowsNameVersionAndItsLines()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        ui::frmAbout about(program);
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.Label3->text(), QStringLiteral("Kesto Orvelle"));
        QCOMPARE(about.lblVersion->text(),
                 ui::versionLine(KESTO_VERSION_MAJOR, KESTO_VERSION_MINOR, KESTO_VERSION_PATCH));
        QCOMPARE(about.lblDescription->text(), QStringLiteral("FREEWARE brought to you by:"));
        QCOMPARE(about.Label1->text(), QStringLiteral("Kesto Computer Services"));

        const QStringList lines = listLines(about.List1);
        // The list holds exactly 31 lines; the indexed checks below depend on that count and on
        // their order.
        QCOMPARE(lines.size(), 31);
        QCOMPARE(lines.first(), QStringLiteral("Kesto Orvelle is a tool to clean unused memory."));
        QCOMPARE(lines[9], QStringLiteral("Note: The Kesto Orvelle Clean Memory"));
        QCOMPARE(lines[10], QStringLiteral("feature is specifically designed for Windows 2000, XP, "
                                           "and 2003. "));
        QCOMPARE(lines[13], QStringLiteral("======================"));
        QCOMPARE(lines[14], QStringLiteral("FREEWARE brought to you by:"));
        QCOMPARE(lines[16], QStringLiteral("Internet Web Sites:"));
        QCOMPARE(lines[20], QStringLiteral("Internet Email addresses:"));
        QVERIFY(lines[21].startsWith(QStringLiteral("Kesto Soft Mailing List: ")));
        QCOMPARE(lines.last(), QStringLiteral("   "));
        // No contact line may point at anybody real.
        for (const QString& line : lines.mid(17, 13))
            QVERIFY2(line.contains(QStringLiteral("example.")) ||
                         line.endsWith(QStringLiteral("not listed")) ||
                         line.endsWith(QLatin1Char(':')),
                     qPrintable(line));
    }

    void helpShowsItsLinesAndIsRefilledEachTime()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* main = program.mainWindow();
        // The window is shown twice, and the second showing must again have exactly 30 lines:
        // filling it by appending on each opening would fail here.
        for (int showing = 0; showing < 2; ++showing) {
            // Read what the window shows, close it, then judge.
            QPointer<ui::frmHelpCont> help;
            bool modal = false;
            QStringList lines;
            QString title;
            QString name;
            QWidget* focus = nullptr;
            whileModal([&] { main->mnuContentsItem->trigger(); },
                       [&](QWidget* window) {
                           help = qobject_cast<ui::frmHelpCont*>(window);
                           if (!help)
                               return;
                           modal = help->isModal();
                           title = help->windowTitle();
                           name = help->Label1->text();
                           lines = listLines(help->List1);
                           focus = help->focusWidget();
                           // Pressing OK ends the modal loop, so trigger() returns; every value
                           // was read before this, because the window is hidden afterwards.
                           help->cmdOK->click();
                       });
            QVERIFY(help);
            QVERIFY(modal);
            QCOMPARE(title, QStringLiteral("Help Contents Screen"));
            QCOMPARE(name, QStringLiteral("Kesto Orvelle"));
            QCOMPARE(lines.size(), 30);
            QCOMPARE(lines[0], QStringLiteral("Kesto Orvelle Program"));
            QCOMPARE(lines[1], QStringLiteral("   "));
            QCOMPARE(lines[7], QStringLiteral("  "));
            QCOMPARE(lines[10], QStringLiteral("This is a Tool Tip!"));
            QCOMPARE(lines[13], QStringLiteral("Brought to you by:"));
            QCOMPARE(lines.last(), QStringLiteral("   "));
            QCOMPARE(focus, help->cmdOK);
            // Inside the loop the program's help window is the one just shown; after the loop it
            // still exists, only hidden.
            QCOMPARE(program.helpWindow(), help.data());
        }
        QVERIFY(program.helpWindow() != nullptr);
        QVERIFY(!program.helpWindow()->isVisible());
    }

    void escapeLeavesHelpOpen()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        bool stillOpen = false;
        whileModal([&] { program.mainWindow()->mnuContentsItem->trigger(); },
                   [&](QWidget* modal) {
                       // Escape is sent first and visibility read straight after; accept() then
                       // closes Help so trigger() can return.
                       QTest::keyClick(modal, Qt::Key_Escape);
                       stillOpen = modal->isVisible();
                       static_cast<QDialog*>(modal)->accept();
                   });
        QVERIFY(stillOpen);
    }

    // Help closes by its OK button or its frame only. OK had the focus when
    // the window opened; once the focus has moved on, Enter must not press it.
    void onlyOkClosesHelp_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Enter in the list")
            << QStringLiteral("List1") << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter in the list")
            << QStringLiteral("List1") << int(Qt::Key_Enter) << false;
        QTest::newRow("Escape in the list")
            << QStringLiteral("List1") << int(Qt::Key_Escape) << false;
        QTest::newRow("Escape on OK") << QStringLiteral("cmdOK") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter on OK presses it")
            << QStringLiteral("cmdOK") << int(Qt::Key_Return) << true;
        QTest::newRow("Space on OK presses it")
            << QStringLiteral("cmdOK") << int(Qt::Key_Space) << true;
    }

    void onlyOkClosesHelp()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, closes);
        ProgramFixture fixture;
        auto& program = fixture.start();
        bool closed = false;
        whileModal([&] { program.mainWindow()->mnuContentsItem->trigger(); },
                   [&](QWidget* window) {
                       auto* help = qobject_cast<ui::frmHelpCont*>(window);
                       if (!help)
                           return;
                       // Focus goes to the list first, moving it off OK; for the cmdOK rows it
                       // then comes back to OK by Tab focus, as a user would bring it.
                       help->List1->setFocus(Qt::TabFocusReason);
                       QWidget* target = help->findChild<QWidget*>(focus);
                       target->setFocus(Qt::TabFocusReason);
                       QTest::keyClick(target, static_cast<Qt::Key>(key));
                       closed = !help->isVisible();
                       // A window the key did not close is rejected here, otherwise trigger()
                       // would never return.
                       if (help->isVisible())
                           help->reject();
                   });
        QCOMPARE(closed, closes);
    }

    void enterAndEscapeCloseAbout_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void enterAndEscapeCloseAbout()
    {
        QFETCH(int, key);
        ProgramFixture fixture;
        auto& program = fixture.start();
        QPointer<QWidget> shown;
        bool modal = false;
        bool focusOnOk = false;
        whileModal([&] { program.mainWindow()->mnuAboutItem->trigger(); },
                   [&](QWidget* window) {
                       shown = window;
                       auto* about = qobject_cast<ui::frmAbout*>(window);
                       if (!about)
                           return;
                       modal = about->isModal();
                       focusOnOk = about->focusWidget() == about->cmdOK;
                       // The key goes to the list, not to OK, so Enter and Escape must close About
                       // even while the list is the target.
                       QTest::keyClick(about->List1, static_cast<Qt::Key>(key));
                       if (about->isVisible())
                           about->reject();
                   });
        QVERIFY(modal);
        QVERIFY(focusOnOk);
        // About is released once it closes.
        QVERIFY(shown.isNull());
    }

    void everyControlHasAnAccessibleName()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* main = program.mainWindow();
        expectNamedControls(main->Controls());
        // After one tick the memory label carries a figure, so its accessible name is checked with
        // the caption in front of it.
        QVERIFY(ProgramFixture::ticks(main, 1));
        QVERIFY(accessibleName(main->lblTotalSystMem)
                    .startsWith(QStringLiteral("Total System Memory ")));

        ui::frmAbout about(program);
        // The logo is a picture, not an empty filler.
        QCOMPARE(QAccessible::queryAccessibleInterface(about.Image2)->role(), QAccessible::Graphic);
        expectNamedControls({about.Image2, about.Label3, about.lblVersion, about.lblDescription,
                             about.Label1, about.Label2, about.Label4, about.List1, about.cmdOK});
        ui::frmHelpCont help;
        help.Load(program);
        expectNamedControls({help.Label1, help.List1, help.cmdOK});

        main->mnuSetCleanSystemMemoryItem->trigger();
        // Objects queued with deleteLater are destroyed before the settings window is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expectNamedControls(program.loadedSettingsWindow()->Controls());
    }

    // The windows, their controls and their design fonts grow with the
    // desktop's font; at the default font and below they are exactly as
    // designed.
    void contentsFollowTheDesktopFont_data()
    {
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("scale");
        // The scale is the point size over 9 and never falls below 1: 8 pt gives 1.0, 16 pt gives
        // 16 / 9, about 1.78.
        QTest::newRow("default 9 pt") << 9.0 << QString() << 1.0;
        QTest::newRow("8 pt keeps the design") << 8.0 << QString() << 1.0;
        QTest::newRow("16 pt") << 16.0 << QString() << 16.0 / 9.0;
        QTest::newRow("20 pt") << 20.0 << QString() << 20.0 / 9.0;
        QTest::newRow("20 pt of a wide family")
            << 20.0 << QStringLiteral("DejaVu Sans") << 20.0 / 9.0;
    }

    void contentsFollowTheDesktopFont()
    {
        QFETCH(double, pointSize);
        QFETCH(QString, family);
        QFETCH(double, scale);
        const QFont usual = QApplication::font();
        // The guard puts the usual font back even when a failed check leaves the test early, so
        // later tests start from it.
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(usual); });
        QFont desktop = usual;
        if (!family.isEmpty())
            desktop.setFamily(family);
        desktop.setPointSizeF(pointSize);
        QApplication::setFont(desktop);
        QCOMPARE(ui::textScale(), scale);

        ProgramFixture fixture;
        auto& program = fixture.start();
        auto* main = program.mainWindow();
        // The figures are filled by the first real tick.
        QVERIFY(ProgramFixture::withinTicks(
            main, 1, [&] { return !main->lblTotalSystMem->text().isEmpty(); }));
        // The label's design size, 8.25 pt, is multiplied by the scale: at 20 pt that is 8.25 × 20
        // / 9, about 18.33 pt.
        QCOMPARE(main->lblClean->font().pointSizeF(), 8.25 * scale);
        // Heights are in twips, 15 to a pixel: 372 / 15 = 24.8, rounded to 25 at scale 1, which
        // matches the geometry checked next; at 16 pt, 372 × 16 / 9 / 15 ≈ 44.1 gives 44.
        QCOMPARE(main->cmdClean->height(), qRound(372 * scale / 15));
        if (scale == 1.0)
            QCOMPARE(main->cmdClean->geometry(), QRect(12, 49, 218, 25));
        expectNothingClipped(main);

        ui::frmAbout about(program);
        about.show();
        // 5730 twips is 382 pixels at scale 1.
        QCOMPARE(about.width(), qRound(5730 * scale / 15));
        expectNothingClipped(&about);
        // Lines of the list show, as many as at the default font.
        QVERIFY(about.List1->viewport()->height() >= 2.5 * about.List1->sizeHintForRow(0));

        ui::frmHelpCont help;
        help.Load(program);
        help.show();
        expectNothingClipped(&help);
        expectNoSidewaysScrolling(help.List1);

        main->mnuSetCleanSystemMemoryItem->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expectNothingClipped(program.loadedSettingsWindow());
    }

    // A desktop font far wider than the design's (as Wine's is) wraps the
    // Help lines rather than ask for sideways scrolling.
    void helpLinesWrapInAWideFont()
    {
        const QFont usual = QApplication::font();
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(usual); });
        QFont wide = usual;
        // Spacing of 160 percent widens every line beyond the design's width, so only wrapping
        // keeps the Help lines inside the list.
        wide.setLetterSpacing(QFont::PercentageSpacing, 160);
        QApplication::setFont(wide);
        ProgramFixture fixture;
        auto& program = fixture.start();
        ui::frmHelpCont help;
        help.Load(program);
        help.show();
        expectNoSidewaysScrolling(help.List1);
    }

    void theMenusOpenFromTheKeyboard()
    {
        ProgramFixture fixture;
        auto* main = fixture.start().mainWindow();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // F10 makes the menu bar active on its first menu, File; the menu is closed again so no
        // popup stays open after the test.
        QTest::keyClick(main, Qt::Key_F10);
        QCOMPARE(main->menuBar()->activeAction(), main->mnuFileItem->menuAction());
        main->mnuFileItem->close();
    }
};

// QTEST_MAIN makes a full application object, which the shown windows and their keyboard focus
// need.
QTEST_MAIN(TestInfoWindows)
#include "tst_info_windows.moc"
