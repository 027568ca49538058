// Where a stored window opens at the desktop's font sizes, on a desktop of
// two screens of known sizes: a 1280 x 1024 screen and, to its right, a
// 1024 x 768 one aligned to its top. A stored place is where the window
// stood; the window grows with the text from there and is moved, as little
// as it must, to stand wholly on one screen.

#include "fakes/desktop_font.h"
#include "fakes/program_fixture.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/twips.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>

using fakes::ProgramFixture;

namespace {

constexpr QRect kLargeScreen(0, 0, 1280, 1024);
constexpr QRect kSmallScreen(1280, 0, 1024, 768);

// The offscreen platform's screens, described in a file it reads at start.
QByteArray screensConfiguration()
{
    const auto screen = [](const char* name, const QRect& area) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
            .arg(QLatin1String(name))
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height());
    };
    return QStringLiteral(R"({"screens": [%1, %2]})")
        .arg(screen("large", kLargeScreen), screen("small", kSmallScreen))
        .toUtf8();
}

bool wholeTwips(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    return whole.match(text).hasMatch();
}

bool onOneScreen(const QRect& outer)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->geometry().contains(outer); });
}

// Where a window of this outer rectangle stands after the least move that
// puts it wholly inside `screen`.
QPoint movedInside(const QRect& outer, const QRect& screen)
{
    return QPoint(std::clamp(outer.left(), screen.left(), screen.right() + 1 - outer.width()),
                  std::clamp(outer.top(), screen.top(), screen.bottom() + 1 - outer.height()));
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kLargeScreen);
    }

    // Stored by a run at the usual font, opened at the usual font and at
    // larger ones.
    void aStoredPlaceOpensWhollyOnAScreen_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("pointSize");
        // The large screen is the one a window across both is moved onto.
        QTest::addColumn<QRect>("screen");

        struct Place
        {
            const char* name;
            int left, top, width, height;
            QRect screen;
        };
        const Place places[] = {
            {"near the lower right", 7740, 6510, 3705, 2325, kLargeScreen},
            {"in the lower right corner", 1280 * 15 - 3705, 1024 * 15 - 2325, 3705, 2325,
             kLargeScreen},
            {"in the upper left corner", 0, 0, 3705, 2325, kLargeScreen},
            {"larger, near the lower right", 10500, 9000, 4800, 3000, kLargeScreen},
            {"at the right edge of the second screen", (1280 + 1024) * 15 - 3705, 0, 3705, 2325,
             kSmallScreen},
            {"near the bottom of the second screen", 21000, 768 * 15 - 2325 - 15, 3705, 2325,
             kSmallScreen},
            {"across both screens, below the second", 1280 * 15 - 2010, 700 * 15, 3705, 2325,
             kLargeScreen},
        };
        for (const double pointSize : {9.0, 16.0, 20.0}) {
            for (const Place& place : places)
                QTest::addRow("%s, %g pt", place.name, pointSize)
                    << place.left << place.top << place.width << place.height << pointSize
                    << place.screen;
        }
    }

    void aStoredPlaceOpensWhollyOnAScreen()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, pointSize);
        QFETCH(QRect, screen);
        const fakes::DesktopFont desktopFont(pointSize);

        ProgramFixture fixture;
        auto values = ProgramFixture::userSettings(QStringLiteral("0"), 0, 1);
        values[QStringLiteral("Left")] = QString::number(left);
        values[QStringLiteral("Top")] = QString::number(top);
        values[QStringLiteral("Width")] = QString::number(width);
        values[QStringLiteral("Height")] = QString::number(height);
        fixture.writeSettings(values);
        auto& program = fixture.start();
        auto* window = program.mainWindow();
        QVERIFY(window->isVisible());

        // Every pixel of the window, its frame included, on one screen.
        const QRect outer = window->frameGeometry();
        QVERIFY2(onOneScreen(outer), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                    .arg(outer.x())
                                                    .arg(outer.y())
                                                    .arg(outer.width())
                                                    .arg(outer.height())));
        // Where it stood, at 15 twips a pixel whatever the font, when it
        // fits there; else moved no further than it must.
        const QRect stored(QPoint(left / 15, top / 15), outer.size());
        const QPoint expected =
            onOneScreen(stored) ? stored.topLeft() : movedInside(stored, screen);
        QCOMPARE(outer.topLeft(), expected);
        // The stored size, grown with the text, to the pixel.
        QVERIFY(std::abs(window->Width() - float(width)) <= ui::twips(1));
        QVERIFY(std::abs(window->Height() - float(height)) <= ui::twips(1));

        // The settings window opens at the same place.
        program.switchToSettings(*window);
        auto* settingsWindow = program.settingsWindow();
        QCOMPARE(settingsWindow->frameGeometry().topLeft(), expected);
        QVERIFY(onOneScreen(settingsWindow->frameGeometry()));

        // What is stored is whole twips, and the place is where the window
        // stands.
        settingsWindow->close();
        for (const char* key : {"Left", "Top", "Width", "Height"})
            QVERIFY2(wholeTwips(fixture.stored(key)), qPrintable(fixture.stored(key)));
        QCOMPARE(fixture.stored("Left"), QString::number(expected.x() * 15));
        QCOMPARE(fixture.stored("Top"), QString::number(expected.y() * 15));

        // The next run at this font opens where this one ended, as large.
        auto* again = fixture.start().mainWindow();
        QCOMPARE(again->frameGeometry(), QRect(expected, outer.size()));
    }
};

int main(int argc, char** argv)
{
    // The platform's arguments are separated by colons, so the file is
    // named by a path without one: in the working folder.
    QTemporaryFile screens(QStringLiteral("window-placement-screens-XXXXXX.json"));
    if (!screens.open() || screens.write(screensConfiguration()) < 0 || !screens.flush())
        qFatal("the screens of the test could not be described");
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" + QFileInfo(screens.fileName()).fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_placement.moc"
