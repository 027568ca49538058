#pragma once

#include "app/command_line_clean.h"
#include "platform/autostart.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <array>
#include <optional>

namespace kesto {

// What the program was asked to do from its command line.
struct CommandLineRequest
{
    enum class Action
    {
        ShowWindow,
        Clean,
        Help,
        Version,
        StoreCleanBelow,
        StoreCleanEvery,
        StoreHotkey,
        SetAutostart,
        Error
    };

    Action action = Action::ShowWindow;
    int passes = 1;
    QString error;          // one line, for Action::Error
    bool gentle = false;    // for Action::Clean: spare programs' memory
    int cleanBelow = 0;     // percent, for Action::StoreCleanBelow
    bool history = false;   // with the window: open the memory history too
    bool hidden = false;    // with the window: start in the tray, or minimised
    int cleanEvery = 0;     // minutes, for Action::StoreCleanEvery
    QString hotkey{};       // "Ctrl+Alt+M" or empty for none, for Action::StoreHotkey
    bool autostart = false; // for Action::SetAutostart
};

// The options the program understands. Parsed before any window toolkit
// starts, so that --help, --version and --clean work without a display.
class CommandLine
{
public:
    static constexpr int kMaxPasses = settings::setting(settings::Key::Passes).highest;

    CommandLine();

    CommandLineRequest parse(const QStringList& arguments);

    // Needs the application object, for the program's name and version.
    QString helpText() const;
    QString versionText() const;

private:
    std::optional<QString> singleDashWord(const QStringList& arguments) const;
    // Every option of the program's own, and the one named `name` among
    // them or among the toolkit's; null where there is none.
    std::array<const QCommandLineOption*, 11> ownOptions() const;
    const QCommandLineOption* ownOption(const QString& name) const;
    const QCommandLineOption* toolkitOption(const QString& name) const;

    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QCommandLineOption clean_;
    QCommandLineOption passes_;
    QCommandLineOption gentle_;
    QCommandLineOption cleanBelow_;
    QCommandLineOption history_;
    QCommandLineOption hidden_;
    QCommandLineOption cleanEvery_;
    QCommandLineOption hotkey_;
    QCommandLineOption autostart_;
    QList<QCommandLineOption> toolkitOptions_;
};

// Answers a request that needs no window: prints the help or the version,
// or runs the clean, and returns the exit status: 1 also when what was
// printed could not be written. Storing a value is answered by
// answerStoreSetting. A request in error prints its one line and where
// to find the help on `err` and returns 2.
int answerWithoutWindow(const CommandLine& commandLine, const CommandLineRequest& request,
                        const CommandLineCleanServices& services, QTextStream& out,
                        QTextStream& err);

// Stores the value of --clean-below, --clean-every or --hotkey and returns
// the exit status: 1, with the cause on `err`, when it could not be stored.
int answerStoreSetting(const CommandLineRequest& request, settings::SettingsStore& store,
                       QTextStream& err);

// Switches starting at login on or off as --autostart asks: 0 when the
// entry reads back as asked, else 1 with the cause on `err`.
int answerSetAutostart(const CommandLineRequest& request, Autostart& autostart, QTextStream& err);

} // namespace kesto
