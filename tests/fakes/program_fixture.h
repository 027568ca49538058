#pragma once

// A whole program run with fake memory, short pauses for the automatic run,
// and a settings store in a temporary folder.

#include "app/modMain.h"
#include "fakes/fake_memory.h"
#include "fakes/fake_notifications.h"
#include "settings/settings_store.h"
#include "ui/form_window.h"
#include "ui/frmMain.h"
#include "ui/memory_monitor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace fakes {

class ProgramFixture
{
public:
    // Where the settings file lives: in a folder that is there, or, as on a
    // fresh account, below a home with no folders in it yet.
    enum class Home
    {
        Settled,
        Fresh
    };

    explicit ProgramFixture(Home home = Home::Settled)
        : settingsFile_(dir_.filePath(home == Home::Fresh
                                          ? QStringLiteral(".config/Kesto Soft.conf")
                                          : QStringLiteral("Kesto Soft.conf"))),
          store_(std::make_unique<settings::SettingsStore>(settingsFile_))
    {
        // No test talks to the desktop's notification service.
        ui::MemoryMonitor::setNotificationsFactory(
            [] { return std::make_unique<FakeNotifications>(); });
    }

    // The notification service of the run, not running until told.
    FakeNotifications& notifications()
    {
        return static_cast<FakeNotifications&>(program_->memoryMonitor().notifications());
    }

    QString settingsFile() const { return settingsFile_; }

    settings::SettingsStore& store() { return *store_; }
    // What the store holds for `key`, as text.
    QString stored(const char* key) { return store_->get(QString::fromLatin1(key)); }

    // Writes the store's file as given, as if the program had never run.
    void writeSettingsFile(const QByteArray& contents)
    {
        store_.reset();
        QFile file(settingsFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
        file.close();
        store_ = std::make_unique<settings::SettingsStore>(settingsFile());
    }

    void writeSettings(const std::map<QString, QString>& values)
    {
        for (const auto& [key, text] : values)
            store_->save(key, text);
        store_->sync();
    }

    // A store as a user leaves it: the window at 1500, 1200 twips and
    // 3810 x 2400, the tooltip values at their defaults, the automatic
    // mode as given and no clean when memory runs low.
    void writeUserSettings(const QString& active, int passes, int passesZero)
    {
        writeSettings(userSettings(active, passes, passesZero));
    }

    static std::map<QString, QString> userSettings(const QString& active, int passes,
                                                   int passesZero)
    {
        return {{QStringLiteral("Height"), QStringLiteral("2400")},
                {QStringLiteral("Left"), QStringLiteral("1500")},
                {QStringLiteral("Top"), QStringLiteral("1200")},
                {QStringLiteral("Width"), QStringLiteral("3810")},
                {QStringLiteral("TipsTime"), QStringLiteral("8000")},
                {QStringLiteral("BackColour"), QStringLiteral("-2147483624")},
                {QStringLiteral("ForeColour"), QStringLiteral("0")},
                {QStringLiteral("Active"), active},
                {QStringLiteral("Passes"), QString::number(passes)},
                {QStringLiteral("PassesZero"), QString::number(passesZero)},
                {QStringLiteral("CleanBelow"), QStringLiteral("0")}};
    }

    // Starts a run: sets ProgramName and shows the main window, like start-up.
    // A new run has seen no window framed yet.
    modMain::Program& start(bool hidden = false)
    {
        ui::FormWindow::rememberFrame(std::nullopt);
        program_ = std::make_unique<modMain::Program>(
            modMain::Services{probe, claim, *store_, timings}, [this] {
                ++ends;
                if (onEnd)
                    onEnd();
            });
        if (hidden)
            modMain::MainHidden(*program_);
        else
            modMain::Main(*program_);
        return *program_;
    }

    // Starts a run as --hidden does: in the tray, or minimised.
    modMain::Program& startHidden() { return start(true); }

    modMain::Program& program() { return *program_; }
    ui::MemoryMonitor& monitor() { return program_->memoryMonitor(); }
    kesto::CleanController& controller() { return program_->cleanController(); }

    // Waits for `count` ticks of the window's own timer, each handled in
    // full. False when they do not come.
    static bool ticks(ui::frmMain* window, int count)
    {
        QSignalSpy ticked(window->Timer1, &QTimer::timeout);
        while (ticked.count() < count)
            if (!ticked.wait(5000))
                return false;
        return true;
    }

    // Waits, tick by tick of the window's own timer, until `done` holds:
    // at most `count` ticks and what follows the last of them. False when
    // it does not hold by then, or a tick does not come.
    static bool withinTicks(ui::frmMain* window, int count, const std::function<bool()>& done)
    {
        QSignalSpy ticked(window->Timer1, &QTimer::timeout);
        for (qsizetype seen = 0; !done(); seen = ticked.count()) {
            if (seen > count)
                return false;
            if (!QTest::qWaitFor([&] { return done() || ticked.count() > seen; }, 5000))
                return done();
        }
        return true;
    }

    // Waits until no clean or run is in progress.
    bool waitUntilIdle(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return !controller().busy(); }, timeoutMs);
    }

    // Waits until the clean or run in progress has ended.
    bool waitForTheRunToEnd(int timeoutMs = 10000)
    {
        QSignalSpy ended(&controller(), &kesto::CleanController::runFinished);
        return ended.wait(timeoutMs);
    }

    ScriptedProbe probe;
    ScriptedClaim claim;
    // The automatic run's 5000 and 2000 ms, shortened.
    static constexpr kesto::CleanTimings kShortTimings{50, 20};
    kesto::CleanTimings timings = kShortTimings;
    int ends = 0;
    // What ending the program does besides counting, such as quitting the
    // application's event loop as the real program does.
    std::function<void()> onEnd;

private:
    QTemporaryDir dir_;
    QString settingsFile_;
    std::unique_ptr<settings::SettingsStore> store_;
    std::unique_ptr<modMain::Program> program_;
};

} // namespace fakes
