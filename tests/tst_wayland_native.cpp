// The program's windows on a real Wayland compositor (tests/wayland_check.sh
// starts a headless Weston for it): a balloon is a popup of its window,
// shown beside its control without taking the focus. Screenshots go to
// $KESTO_SCREENSHOT_DIR for a person to look at.

#include "fakes/program_fixture.h"
#include "platform/window_system.h"
#include "tooltip/cToolTip.h"
#include "ui/frmMain.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

namespace {

// Weston's own screenshot of its whole output, as the user sees it.
void takeScreenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("KESTO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const QString& old : dir.entryList({QStringLiteral("wayland-screenshot-*.png")}))
        QFile::remove(dir.filePath(old));
    QProcess shooter;
    shooter.setWorkingDirectory(folder);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    QVERIFY(shooter.waitForFinished(10'000));
    const QStringList made = dir.entryList({QStringLiteral("wayland-screenshot-*.png")});
    QCOMPARE(made.size(), 1);
    QFile::remove(dir.filePath(name));
    QVERIFY(QFile::rename(dir.filePath(made.first()), dir.filePath(name)));
}

// Counts the update requests a window is given.
class UpdateRequests final : public QObject
{
public:
    explicit UpdateRequests(QWindow* window) : window_(window)
    {
        window_->installEventFilter(this);
    }
    ~UpdateRequests() override { window_->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return false;
    }

private:
    QWindow* window_;
};

// Waits until the compositor has shown `count` new frames of `widget`. A
// frame drawn is handed on only once the frame before it has been shown,
// and what the compositor sent before that (a keyboard's focus, an
// activation) has come first: its frames are its ticks, which a busy
// machine delays as much as anything it tells.
bool framesShown(QWidget* widget, int count)
{
    UpdateRequests updates(widget->windowHandle());
    for (int frame = 1; frame <= count; ++frame) {
        widget->repaint();
        widget->windowHandle()->requestUpdate();
        if (!QTest::qWaitFor([&] { return updates.count >= frame; }, 10'000))
            return false;
    }
    return true;
}

} // namespace

class TestWaylandNative : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            QSKIP("runs only on a Wayland compositor (tests/wayland_check.sh starts one)");
        QVERIFY(!kesto::currentWindowSystem().reportsWindowPositions);
        QVERIFY(!kesto::currentWindowSystem().offersGlobalKeys);
    }

    // The clean button's balloon, hanging from the button as hovering it
    // would show it, and again with the window believed at the screen's
    // bottom-right corner, which on Wayland says nothing about where it is.
    void theBalloonIsAPopupBesideItsControl_data()
    {
        QTest::addColumn<QPoint>("believedPosition");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("as placed") << QPoint() << QStringLiteral("wayland-balloon.png");
        QTest::newRow("believed at the corner")
            << QPoint(1000, 740) << QStringLiteral("wayland-balloon-corner.png");
    }

    void theBalloonIsAPopupBesideItsControl()
    {
        QFETCH(QPoint, believedPosition);
        QFETCH(QString, screenshot);
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        ui::frmMain* main = program.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // A headless Weston has no keyboard, so nothing may have the focus.
        QWindow* const focusBefore = QGuiApplication::focusWindow();
        if (!believedPosition.isNull())
            main->move(believedPosition);

        tooltip::BalloonTip* balloon = main->ToolTips.find(QStringLiteral("cmdClean"))->tipWindow();
        QVERIFY(balloon);
        const QPoint anchor = main->cmdClean->mapToGlobal(
            QPoint(main->cmdClean->width() / 2, main->cmdClean->height()));
        balloon->popUpAt(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(balloon));

        // A popup of the main window (an xdg popup, placed by the compositor
        // relative to it), not a window of its own.
        QWindow* handle = balloon->windowHandle();
        QCOMPARE(handle->type(), Qt::ToolTip);
        QCOMPARE(handle->transientParent(), main->windowHandle());
        // Hanging from the button: its top at the button's bottom edge.
        QCOMPARE(balloon->geometry().top(), anchor.y());
        QVERIFY(balloon->geometry().left() <= anchor.x());
        QVERIFY(balloon->geometry().right() >= anchor.x());
        // Never the focus: whatever had it keeps it.
        QVERIFY(framesShown(balloon, 3));
        QCOMPARE(QGuiApplication::focusWindow(), focusBefore);
        QVERIFY(!balloon->isActiveWindow());
        takeScreenshot(screenshot);
        balloon->hide();
        program.unloadLoadedWindows();
    }
};

QTEST_MAIN(TestWaylandNative)
#include "tst_wayland_native.moc"
