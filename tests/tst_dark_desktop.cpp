// The windows on a dark desktop: every designed text keeps the contrast it
// has on the design's light colours, whatever the desktop's palette.

#include "fakes/program_fixture.h"
#include "ui/design_palette.h"
#include "ui/frmAbout.h"
#include "ui/frmHelpCont.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_monitor.h"
#include "ui/tray_icon.h"
#include "ui_pixels.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

using fakes::ProgramFixture;

namespace {

// qt6ct's "darker" colour scheme, the desktop palette a user chose.
QPalette darkerScheme()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, QRgb colour) {
        palette.setColor(role, QColor::fromRgb(colour));
    };
    set(QPalette::WindowText, 0xffffff);
    set(QPalette::Button, 0x424245);
    set(QPalette::Light, 0x979797);
    set(QPalette::Midlight, 0x5e5c5b);
    set(QPalette::Dark, 0x302f2e);
    set(QPalette::Mid, 0x4a4947);
    set(QPalette::Text, 0xffffff);
    set(QPalette::BrightText, 0xffffff);
    set(QPalette::ButtonText, 0xffffff);
    set(QPalette::Base, 0x3d3d3d);
    set(QPalette::Window, 0x222020);
    set(QPalette::Shadow, 0xe7e4e0);
    set(QPalette::Highlight, 0x12608a);
    set(QPalette::HighlightedText, 0xf9f9f9);
    set(QPalette::Link, 0x0986d3);
    set(QPalette::LinkVisited, 0xa70b06);
    set(QPalette::AlternateBase, 0x5c5b5a);
    set(QPalette::ToolTipBase, 0x3f3f36);
    set(QPalette::ToolTipText, 0xffffff);
    return palette;
}

ui::frmSetClean* openSettings(modMain::Program& program)
{
    program.mainWindow()->mnuSetCleanSystemMemoryItem->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return program.loadedSettingsWindow();
}

// A designed text as the user sees it: on the designed background, standing
// out from it nearly as far as its designed colour does (the edges of
// smoothed strokes blend into the background).
void expectDesignedText(QWidget* control, design::Rgb text, design::Rgb background)
{
    QVERIFY(control->isVisible());
    const QImage shown = control->grab().toImage();
    const QColor seenBackground = mostCommonColour(shown);
    QCOMPARE(seenBackground, ui::designColour(background));
    const double designed = contrast(ui::designColour(text), ui::designColour(background));
    const double seen = highestContrastAgainst(shown, seenBackground);
    QVERIFY2(seen >= 0.8 * designed,
             qPrintable(control->objectName() + QStringLiteral(": ") + QString::number(seen) +
                        QStringLiteral(" of ") + QString::number(designed)));
}

// A button or a menu bar, drawn with a shaded face: light on the whole, its
// caption standing out nearly as far as the design's.
void expectDesignedCaption(QWidget* control, design::Rgb text)
{
    QVERIFY(control->isVisible());
    const QImage shown = control->grab().toImage();
    const QColor face = averageColour(shown);
    const QColor designedFace = ui::designColour(design::kWindowFace);
    QVERIFY2(luminance(face) > 0.75 * luminance(designedFace),
             qPrintable(control->objectName() + QStringLiteral(": ") + face.name()));
    const double designed = contrast(ui::designColour(text), designedFace);
    const double seen = highestContrastAgainst(shown, face);
    QVERIFY2(seen >= 0.7 * designed,
             qPrintable(control->objectName() + QStringLiteral(": ") + QString::number(seen) +
                        QStringLiteral(" of ") + QString::number(designed)));
}

// No red reaches a control: the frame's red caption colour is its own.
bool showsRed(QWidget* control)
{
    const QImage shown = control->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel.red() > 160 && pixel.green() < 90 && pixel.blue() < 90)
                return true;
        }
    return false;
}

} // namespace

class TestDarkDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setPalette(darkerScheme()); }

    void mainWindowKeepsItsDesignedColours()
    {
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        QVERIFY(ProgramFixture::ticks(window, 1));
        expectDesignedText(window->Label1, design::kGreen, design::kWindowFace);
        expectDesignedText(window->lblTotalSystMem, design::kBlue, design::kWindowFace);
        expectDesignedText(window->lblAvailSystMem, design::kDarkRed, design::kWindowFace);
        expectDesignedText(window->lblClean, design::kBlue, design::kWindowFace);
        expectDesignedText(window->lblPassCount, design::kRed, design::kWindowFace);
        expectDesignedCaption(window->cmdClean, design::kWindowText);
        expectDesignedCaption(window->menuBar(), design::kWindowText);
        QCOMPARE(window->mnuHelpItem->palette().color(QPalette::Window),
                 ui::designColour(design::kWindowFace));
        QCOMPARE(window->mnuHelpItem->palette().color(QPalette::WindowText),
                 ui::designColour(design::kWindowText));
    }

    // "Clean When Below" is one submenu in two menus: under the main
    // window's menu bar it is as light as the Settings menu it opens from,
    // in the tray as dark as the tray's menu.
    void theSharedSubmenuTakesTheColoursOfTheMenuItOpensFrom_data()
    {
        QTest::addColumn<bool>("fromTheTray");
        QTest::newRow("Settings menu") << false;
        QTest::newRow("tray menu") << true;
    }

    void theSharedSubmenuTakesTheColoursOfTheMenuItOpensFrom()
    {
        QFETCH(bool, fromTheTray);
        ProgramFixture fixture;
        auto* window = fixture.start().mainWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QMenu* submenu = window->mnuCleanBelowItem;
        QMenu* parent = nullptr;
        if (fromTheTray) {
            parent = fixture.monitor().tray().menu();
            parent->popup(window->geometry().center());
        } else {
            // F10 opens "File"; "Settings" is two to the right.
            parent = window->mnuSettingsItem;
            QTest::keyClick(window, Qt::Key_F10);
            QTest::keyClick(window->menuBar(), Qt::Key_Right);
            QTest::keyClick(window->menuBar(), Qt::Key_Right);
        }
        QTRY_VERIFY(parent->isVisible());
        parent->setActiveAction(submenu->menuAction());
        QTest::keyClick(parent, Qt::Key_Right);
        QTRY_VERIFY(submenu->isVisible());
        const QColor parentFace = mostCommonColour(parent->grab().toImage());
        QCOMPARE(mostCommonColour(submenu->grab().toImage()), parentFace);
        // The design's light menu, or the desktop's dark one.
        if (!fromTheTray)
            QVERIFY2(luminance(parentFace) > 0.8, qPrintable(parentFace.name()));
        else
            QVERIFY2(luminance(parentFace) < 0.1, qPrintable(parentFace.name()));
        submenu->close();
        parent->close();
    }

    void settingsWindowAndItsListsKeepTheirColours()
    {
        ProgramFixture fixture;
        fixture.writeUserSettings(QStringLiteral("1"), 0, 1);
        auto* window = openSettings(fixture.start());
        expectDesignedText(window->lblActive, design::kGreen, design::kWindowFace);
        expectDesignedText(window->Label3, design::kBlue, design::kWindowFace);
        expectDesignedText(window->txtPasses, design::kWindowText, design::kBoxBackground);
        expectDesignedCaption(window->cmdMain, design::kWindowText);

        QTest::mouseClick(window->txtPasses, Qt::LeftButton);
        // The list lays its items out once events run.
        QCoreApplication::processEvents();
        // The numbers read black on the designed cyan, not the desktop's
        // white text.
        expectDesignedText(window->List2->viewport(), design::kWindowText, design::kListBackground);
        QScrollBar* scrollBar = window->List2->verticalScrollBar();
        QVERIFY(scrollBar->isVisible());
        QVERIFY(!showsRed(scrollBar));
        QVERIFY(!showsRed(window->List2));
    }

    void aboutAndHelpKeepTheirColours()
    {
        ProgramFixture fixture;
        auto& program = fixture.start();
        ui::frmAbout about(program);
        about.show();
        QCoreApplication::processEvents();
        expectDesignedText(about.Label3, design::kNavy, design::kWindowFace);
        expectDesignedText(about.lblVersion, design::kWindowText, design::kWindowFace);
        expectDesignedText(about.Label4, design::kPurple, design::kWindowFace);
        expectDesignedText(about.List1->viewport(), design::kWindowText, design::kBoxBackground);
        expectDesignedCaption(about.cmdOK, design::kWindowText);

        ui::frmHelpCont help;
        help.Load(program);
        help.show();
        QCoreApplication::processEvents();
        expectDesignedText(help.Label1, design::kDarkRed, design::kWindowFace);
        expectDesignedText(help.List1->viewport(), design::kWindowText, design::kBoxBackground);
        QVERIFY(help.List1->verticalScrollBar()->isVisible());
        QCOMPARE(help.List1->verticalScrollBar()->palette().color(QPalette::Button),
                 ui::designColour(design::kWindowFace));
    }
};

QTEST_MAIN(TestDarkDesktop)
#include "tst_dark_desktop.moc"
