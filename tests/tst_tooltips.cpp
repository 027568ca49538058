/*
 * Tests for cToolTip balloons and their wiring into the program's windows: which Create calls are
 * accepted, how text and title are stored, which colours and timings a tip keeps, how long a
 * balloon lives, where it appears, and how AttachToolTips turns a control's tooltip property into
 * a collection entry. Every check reads the cToolTip accessors or its BalloonTip window from
 * tipWindow(). Tests that change the system palette, application palette or window system restore
 * it before their checks or through a scope guard, so later tests see the defaults. The two
 * helpers count live balloons and deliver deferred deletes, so counts leave out windows already
 * scheduled for deletion.
 */
#include "fakes/program_fixture.h"
#include "platform/window_system.h"
#include "tooltip/attach_tooltips.h"
#include "tooltip/cToolTip.h"
#include "tooltip/system_colours.h"
#include "ui/design_palette.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui_pixels.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using tooltip::cToolTip;

namespace {

// Counts every BalloonTip among all widgets the application holds; the window tests use it as a
// leak check.
int balloonWindows()
{
    int count = 0;
    for (const QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<const tooltip::BalloonTip*>(widget))
            ++count;
    return count;
}

// Delivers pending DeferredDelete events, so widgets scheduled with deleteLater are really
// destroyed before balloons are counted; without this, closed windows would still add to the
// count.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestToolTips : public QObject
{
    Q_OBJECT

private slots:
    void createRefuses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("made");
        // By the row names, style 1 means always and 64 means balloon, and 65 combines them.
        // Accepted rows use styles 0, 1, 64 or 65 with icons 0 to 3. Refused rows cover styles 2
        // and 66, icons 4 and -1, a text label, an image label and a null control.
        QTest::newRow("plain") << QStringLiteral("button") << 0 << 0 << true;
        QTest::newRow("always") << QStringLiteral("button") << 1 << 3 << true;
        QTest::newRow("balloon") << QStringLiteral("button") << 64 << 2 << true;
        QTest::newRow("balloon, always") << QStringLiteral("box") << 65 << 1 << true;
        QTest::newRow("style 2") << QStringLiteral("button") << 2 << 1 << false;
        QTest::newRow("style 66") << QStringLiteral("button") << 66 << 1 << false;
        QTest::newRow("icon 4") << QStringLiteral("button") << 65 << 4 << false;
        QTest::newRow("icon -1") << QStringLiteral("button") << 65 << -1 << false;
        QTest::newRow("a label has no window") << QStringLiteral("label") << 65 << 1 << false;
        QTest::newRow("an image has no window") << QStringLiteral("image") << 65 << 1 << false;
        QTest::newRow("no control") << QStringLiteral("none") << 65 << 1 << false;
    }

    void createRefuses()
    {
        QFETCH(QString, control);
        QFETCH(int, style);
        QFETCH(int, icon);
        QFETCH(bool, made);

        QWidget window;
        QPushButton button(&window);
        QLineEdit box(&window);
        QLabel label(QStringLiteral("text"), &window);
        QLabel image(&window);
        image.setPixmap(QPixmap(8, 8));
        // Maps the row's control name to one of the children; any other name, such as "none",
        // yields nullptr.
        QWidget* target = control == QLatin1String("button")  ? static_cast<QWidget*>(&button)
                          : control == QLatin1String("box")   ? static_cast<QWidget*>(&box)
                          : control == QLatin1String("label") ? static_cast<QWidget*>(&label)
                          : control == QLatin1String("image") ? static_cast<QWidget*>(&image)
                                                              : nullptr;
        cToolTip tip;
        const quintptr handle =
            tip.Create(target, QStringLiteral("Text"), style, false, icon, QStringLiteral("Title"));
        // A refused Create returns a zero handle, makes no tip window and leaves Style at -1; an
        // accepted one keeps the style it was given.
        QCOMPARE(handle != 0, made);
        QCOMPARE(tip.tipWindow() != nullptr, made);
        QCOMPARE(tip.Style(), made ? style : -1);
    }

    void textAndTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("registered");
        // With a title, each '|' becomes CRLF. Without one, each '|' and each existing CRLF pair
        // becomes a single blank, while a lone CR is kept.
        QTest::newRow("with a title, | breaks the line")
            << QStringLiteral("Two|Words") << QStringLiteral("key")
            << QStringLiteral("Two\r\nWords");
        QTest::newRow("without a title, one blank")
            << QStringLiteral("Two|Words") << QString() << QStringLiteral("Two Words");
        QTest::newRow("a lone carriage return stays")
            << QStringLiteral("Two\rWords") << QString() << QStringLiteral("Two\rWords");
        QTest::newRow("a pair in the text joins too")
            << QStringLiteral("Two\r\nWords|Three") << QString()
            << QStringLiteral("Two Words Three");
    }

    void textAndTitle()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, registered);
        QPushButton button;
        cToolTip tip;
        QVERIFY(tip.Create(&button, text, 65, false, 1, title) != 0);
        QCOMPARE(tip.Text(), registered);
        QCOMPARE(tip.InitialText(), registered);
        QCOMPARE(tip.InitialTitle(), title);
        // Title reports "Tool Tip " whatever title was passed, both "key" and empty; only
        // InitialTitle keeps the caller's title.
        QCOMPARE(tip.Title(), QStringLiteral("Tool Tip "));
        // The balloon shows exactly the registered text.
        QCOMPARE(tip.tipWindow()->look().text, registered);
    }

    void everyTipIsBlackOnTheTooltipBackgroundFor8Seconds()
    {
        QPushButton button;
        cToolTip tip;
        // The extra arguments are fore colour, back colour, hover time and popup time. The colours
        // passed are ignored, the popup time of 99000 is replaced by 8000, and only the hover time
        // of 250 ms is kept.
        QVERIFY(tip.Create(&button, QStringLiteral("Text"), 65, true, 1, QStringLiteral("key"),
                           0x0000FF, 0x00FF00, 250, 99000) != 0);
        QCOMPARE(tip.ForeCol(), 0);
        QCOMPARE(tip.BackCol(), tooltip::GetSysColor(24));
        QCOMPARE(tip.PopupTime(), 8000);
        QCOMPARE(tip.HoverTime(), 250);
        QCOMPARE(tip.Title(), QStringLiteral("Tool Tip "));
        QVERIFY(tip.Centered());
        QCOMPARE(tip.tipWindow()->look().autoPopMs, 8000);
        QCOMPARE(tip.tipWindow()->look().initialDelayMs, 250);
        QVERIFY(tip.tipWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
    }

    // Where the tooltip background is black too, the tip falls back to the
    // button-text and tooltip-background codes, which stay unresolved.
    void equalColoursFallBackToTheTwoCodes()
    {
        // A palette whose tooltip background is black, so it matches the black text.
        QPalette black = ui::designPalette();
        black.setColor(QPalette::ToolTipBase, Qt::black);
        tooltip::setSystemPalette(black);
        QPushButton button;
        cToolTip tip;
        QVERIFY(tip.Create(&button, QStringLiteral("Text"), 65, false, 1, QStringLiteral("k")) !=
                0);
        // The override is lifted before the checks, yet they still see the black-palette result,
        // so the colours are fixed during Create.
        tooltip::setSystemPalette(std::nullopt);
        QCOMPARE(tip.ForeCol(), tooltip::kButtonText);
        QCOMPARE(tip.BackCol(), tooltip::kInfoBackground);
    }

    // A dark desktop's tooltip colours do not reach the balloon: its black
    // text stays on the light tooltip background it was designed with.
    void aBalloonIsReadableOnADarkDesktop()
    {
        // The palette is put back right after the grab, before any comparison on the image.
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::ToolTipBase, QColor(0x3f, 0x3f, 0x36));
        dark.setColor(QPalette::ToolTipText, Qt::white);
        dark.setColor(QPalette::Window, QColor(0x42, 0x42, 0x45));
        QApplication::setPalette(dark);

        QWidget window;
        QPushButton button(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cToolTip tip;
        QVERIFY(tip.Create(&button, QStringLiteral("Pick|from the list"), 65, false, 1,
                           QStringLiteral("k")) != 0);
        // BackCol resolves to the design's info background, not the dark ToolTipBase that was set.
        QCOMPARE(tooltip::toQColor(tip.BackCol()), ui::designColour(design::kInfoBackground));
        tip.tipWindow()->popUpAt(button.mapToGlobal(QPoint(5, 5)));
        const QImage shown = tip.tipWindow()->grab().toImage();
        QApplication::setPalette(saved);

        // The most common colour in the grab stands for the balloon's background.
        const QColor background = mostCommonColour(shown);
        QCOMPARE(background, ui::designColour(design::kInfoBackground));
        // Black text on the light yellow: nearly 20:1 as designed.
        QVERIFY2(highestContrastAgainst(shown, background) > 15,
                 qPrintable(QString::number(highestContrastAgainst(shown, background))));
    }

    void aSecondCreateReplacesTheFirstTip()
    {
        QPushButton button;
        cToolTip tip;
        QVERIFY(tip.Create(&button, QStringLiteral("One"), 65, false, 1, QStringLiteral("a")) != 0);
        // A QPointer becomes null when its widget is destroyed, so isNull below shows that the
        // second Create destroyed the first balloon.
        QPointer<tooltip::BalloonTip> first = tip.tipWindow();
        QVERIFY(tip.Create(&button, QStringLiteral("Two"), 65, false, 1, QStringLiteral("b")) != 0);
        QVERIFY(first.isNull());
        // InitialText and InitialTitle keep the first Create's values, while Text follows the
        // latest one.
        QCOMPARE(tip.InitialText(), QStringLiteral("One"));
        QCOMPARE(tip.InitialTitle(), QStringLiteral("a"));
        QCOMPARE(tip.Text(), QStringLiteral("Two"));

        QPointer<tooltip::BalloonTip> second = tip.tipWindow();
        // Releasing the object destroys its tip; other objects' tips stay.
        auto owned = std::make_unique<cToolTip>();
        // Its result goes unchecked; this tip only serves the lifetime check.
        owned->Create(&button, QStringLiteral("Three"), 65, false, 1, QStringLiteral("c"));
        QPointer<tooltip::BalloonTip> third = owned->tipWindow();
        owned.reset();
        QVERIFY(third.isNull());
        QVERIFY(!second.isNull());
    }

    void aBalloonAppearsOnHoverAndHidesOnLeave()
    {
        QWidget window;
        window.resize(300, 200);
        QLineEdit box(&window);
        box.setGeometry(40, 40, 60, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        cToolTip tip;
        // A hover time of 1 ms lets the balloon appear almost at once; QTRY_VERIFY polls the event
        // loop for up to 2 seconds.
        QVERIFY(tip.Create(&box, QStringLiteral("Pick|from the list"), 65, true, 1,
                           QStringLiteral("txtPasses"), 0, 0, 1) != 0);
        tooltip::BalloonTip* balloon = tip.tipWindow();

        // The enter event is sent straight to the box with the local point (10, 10) and its global
        // equivalent, with no real mouse movement.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(&box, &enter);
        QTRY_VERIFY_WITH_TIMEOUT(balloon->isVisible(), 2000);

        // Centred under the text box, its stem at the box's bottom centre.
        const QPoint stemPoint = box.mapToGlobal(QPoint(box.width() / 2, box.height()));
        // The top edge sits on the stem point, and the centre is allowed one pixel of slack for
        // rounding half the width.
        QCOMPARE(balloon->geometry().top(), stemPoint.y());
        QVERIFY(std::abs(balloon->geometry().center().x() - stemPoint.x()) <= 1);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&box, &leave);
        // Leave hides the balloon at once, so no waiting is needed.
        QVERIFY(!balloon->isVisible());
    }

    // At the screen's corner a balloon turns above its control and stays on
    // the screen; where the window system places windows itself, the
    // program's screen coordinates are not the screen's, and the balloon
    // keeps to its control, below it, for the window system to keep on the
    // screen.
    void aBalloonAtTheScreensCorner_data()
    {
        // reportsPositions configures the window system; keepsToItsControl is the placement the
        // row expects.
        QTest::addColumn<bool>("reportsPositions");
        QTest::addColumn<bool>("keepsToItsControl");
        QTest::newRow("X11, Windows") << true << false;
        QTest::newRow("Wayland") << false << true;
    }

    void aBalloonAtTheScreensCorner()
    {
        QFETCH(bool, reportsPositions);
        QFETCH(bool, keepsToItsControl);
        // Only reportsWindowPositions is set and the other fields keep their defaults; the guard
        // restores the default even when a check returns early.
        kesto::useWindowSystem(kesto::WindowSystem{.reportsWindowPositions = reportsPositions});
        const auto restore = qScopeGuard([] { kesto::useWindowSystem(std::nullopt); });

        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.resize(120, 60);
        QLineEdit box(&window);
        box.setGeometry(50, 30, 60, 20);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The 120x60 frameless window starts 80 px left of and 50 px above the available area's
        // bottom-right. The box at (50, 30), 60 wide and 20 high, then has its bottom centre at
        // about x = right - 80 + 50 + 30 = right and y = bottom - 50 + 50 = bottom, the screen's
        // corner.
        window.move(screen.right() - 80, screen.bottom() - 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        cToolTip tip;
        QVERIFY(tip.Create(&box, QStringLiteral("Pick|from the list"), 65, true, 1,
                           QStringLiteral("txtPasses"), 0, 0, 1) != 0);
        tooltip::BalloonTip* balloon = tip.tipWindow();
        const QPoint stemPoint = box.mapToGlobal(QPoint(box.width() / 2, box.height()));
        balloon->popUpAt(stemPoint);
        QVERIFY(balloon->isVisible());

        const QRect placed = balloon->geometry();
        if (keepsToItsControl) {
            QCOMPARE(placed.top(), stemPoint.y());
            QVERIFY(std::abs(placed.center().x() - stemPoint.x()) <= 1);
        } else {
            QVERIFY(screen.contains(placed));
            // bottom() is top + height - 1, so the balloon's last row is the one just above the
            // stem point.
            QCOMPARE(placed.bottom(), stemPoint.y() - 1);
        }
    }

    void aPressHidesTheBalloon()
    {
        QWidget window;
        QPushButton button(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cToolTip tip;
        QVERIFY(tip.Create(&button, QStringLiteral("Text"), 65, false, 1, QStringLiteral("k"), 0, 0,
                           1) != 0);
        tip.tipWindow()->popUpAt(button.mapToGlobal(QPoint(5, 5)));
        QVERIFY(tip.tipWindow()->isVisible());
        // A press on the control hides its visible balloon.
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(!tip.tipWindow()->isVisible());
        // The release keeps the button from staying pressed.
        QTest::mouseRelease(&button, Qt::LeftButton);
    }

    void blankTooltipTextKeepsItsText()
    {
        QWidget window;
        QPushButton blank(&window);
        blank.setObjectName(QStringLiteral("blank"));
        blank.setToolTip(QStringLiteral("   "));
        QPushButton padded(&window);
        padded.setObjectName(QStringLiteral("padded"));
        padded.setToolTip(QStringLiteral("  Hello|there  "));
        QLabel label(&window);
        label.setObjectName(QStringLiteral("label"));
        label.setToolTip(QStringLiteral("A label"));
        QTimer timer;

        tooltip::ToolTipCollection tips;
        // The list mixes a timer, which is not a widget, a blank-only tooltip, a label and a
        // padded text. Only the padded button gets a balloon, and it is keyed by its object name.
        tooltip::AttachToolTips({&blank, &timer, &label, &padded}, tips);
        QCOMPARE(tips.keys(), QStringList{QStringLiteral("padded")});
        // A blank-only tooltip and the label's tooltip stay on their controls untouched.
        QCOMPARE(blank.toolTip(), QStringLiteral("   "));
        QCOMPARE(label.toolTip(), QStringLiteral("A label"));
        // A control that gets a balloon has its own tooltip cleared; the trimmed text, with '|'
        // turned into CRLF, moves to the collection.
        QCOMPARE(padded.toolTip(), QString());
        QCOMPARE(tips.find(QStringLiteral("padded"))->Text(), QStringLiteral("Hello\r\nthere"));
        // What the balloon says is what a screen reader reads.
        QCOMPARE(QAccessible::queryAccessibleInterface(&padded)->text(QAccessible::Description),
                 QStringLiteral("Hello there"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&blank)->text(QAccessible::Description),
                 QStringLiteral("   "));
        // Attached tips are not centred by default.
        QVERIFY(!tips.find(QStringLiteral("padded"))->Centered());
    }

    void controlArraysAreKeyedByIndex()
    {
        QPushButton button;
        button.setObjectName(QStringLiteral("cmdPick"));
        button.setProperty("Index", 2);
        button.setToolTip(QStringLiteral("Pick"));
        tooltip::ToolTipCollection tips;
        tooltip::AttachToolTips({&button}, tips);
        // A control with an Index property is keyed as name(index), so 2 gives "cmdPick(2)".
        QCOMPARE(tips.keys(), QStringList{QStringLiteral("cmdPick(2)")});
    }

    void windowsAttachTheirBalloons()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        auto* main = program.mainWindow();
        // The main window attaches a balloon to cmdClean only, and clears that button's own
        // tooltip.
        QCOMPARE(main->ToolTips.keys(), QStringList{QStringLiteral("cmdClean")});
        QCOMPARE(main->cmdClean->toolTip(), QString());
        QCOMPARE(main->ToolTips.find(QStringLiteral("cmdClean"))->Text(),
                 QStringLiteral("Click to start recover wasted memory.\r\n"
                                "This button will be disable during auto mode."));

        // Triggering the menu item loads the settings window; deferred deletes are delivered
        // before it is fetched.
        main->mnuSetCleanSystemMemoryItem->trigger();
        flushDeletes();
        auto* settings = program.loadedSettingsWindow();
        QCOMPARE(settings->ToolTips.keys(),
                 (QStringList{QStringLiteral("cmdMain"), QStringLiteral("chkActive"),
                              QStringLiteral("txtPasses"), QStringLiteral("txtPassesZero")}));
        // Of the settings tips, only the two passes boxes are centred.
        QVERIFY(settings->ToolTips.find(QStringLiteral("txtPasses"))->Centered());
        QVERIFY(settings->ToolTips.find(QStringLiteral("txtPassesZero"))->Centered());
        QVERIFY(!settings->ToolTips.find(QStringLiteral("cmdMain"))->Centered());
        for (QWidget* control :
             {static_cast<QWidget*>(settings->cmdMain), static_cast<QWidget*>(settings->chkActive),
              static_cast<QWidget*>(settings->txtPasses),
              static_cast<QWidget*>(settings->txtPassesZero)})
            QCOMPARE(control->toolTip(), QString());
    }

    void noBalloonOutlivesItsWindow()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        // The balloon counts must run 1, 4 and back to 1 in each of the 20 rounds, so no
        // open-and-close cycle leaves a balloon behind.
        QCOMPARE(balloonWindows(), 1);
        for (int round = 0; round < 20; ++round) {
            program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
            flushDeletes();
            QCOMPARE(balloonWindows(), 4);
            // Clicking cmdMain leaves the settings window.
            program.loadedSettingsWindow()->cmdMain->click();
            flushDeletes();
            QCOMPARE(balloonWindows(), 1);
        }
        // Closing the main window and delivering its deletes leaves no balloon at all.
        program.mainWindow()->close();
        flushDeletes();
        QCOMPARE(balloonWindows(), 0);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need, unlike the GUI-less termination test.
QTEST_MAIN(TestToolTips)
#include "tst_tooltips.moc"
