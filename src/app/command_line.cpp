#include "app/command_line.h"

#include "settings/hotkey.h"
#include "settings/persistent_settings.h"

#include <QCoreApplication>

namespace kesto {
namespace {

// Options the window toolkit reads for itself (-platform offscreen, ...):
// accepted here so that they still reach it, but not offered in the help.
QList<QCommandLineOption> toolkitOptions()
{
    QList<QCommandLineOption> options;
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "qwindowgeometry",
          "qwindowtitle", "qwindowicon", "style", "stylesheet", "session"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.append(option);
    }
    for (const char* name : {"reverse", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.append(option);
    }
    return options;
}

} // namespace

CommandLine::CommandLine()
    : clean_(QStringLiteral("clean"),
             QStringLiteral("Clean memory once, without a window, print the megabytes "
                            "released and exit.")),
      passes_(QStringLiteral("passes"),
              QStringLiteral("With --clean: make <n> cleans (1 to %1), 5 seconds apart, and "
                             "print each one's figure and the total.")
                  .arg(kMaxPasses),
              QStringLiteral("n")),
      cleanBelow_(QStringLiteral("clean-below"),
                  QStringLiteral("Store <n> (1 to %1, 0 for off) as the share of installed "
                                 "memory below which the running program cleans by itself, "
                                 "and exit.")
                      .arg(settings::setting(settings::Key::CleanBelow).highest),
                  QStringLiteral("n")),
      history_(QStringLiteral("history"),
               QStringLiteral("Open the Memory History window with the main window.")),
      hidden_(QStringLiteral("hidden"),
              QStringLiteral("Start with only the tray icon (with the main window minimised "
                             "where the desktop has no tray).")),
      cleanEvery_(QStringLiteral("clean-every"),
                  QStringLiteral("Store <n> (1 to %1, 0 for off) as the minutes between the "
                                 "cleans the running program makes by itself, and exit.")
                      .arg(settings::setting(settings::Key::CleanEvery).highest),
                  QStringLiteral("n")),
      hotkey_(QStringLiteral("hotkey"),
              QStringLiteral("Store <keys> (such as Ctrl+Alt+M; empty for none) as the "
                             "system-wide key that starts a clean, and exit."),
              QStringLiteral("keys")),
      autostart_(QStringLiteral("autostart"),
                 QStringLiteral("Start the program hidden at every login (on) or not (off), "
                                "and exit."),
                 QStringLiteral("on|off"))
{
    parser_.setApplicationDescription(
        QStringLiteral("Shows total and available physical memory and frees physical memory.\n"
                       "Without options it opens its main window; a second start raises the "
                       "window already open."));
    // Single-dash words are the toolkit's own options, not bundles of letters.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addHelpOption();
    parser_.addVersionOption();
    parser_.addOption(clean_);
    parser_.addOption(passes_);
    parser_.addOption(cleanBelow_);
    parser_.addOption(history_);
    parser_.addOption(hidden_);
    parser_.addOption(cleanEvery_);
    parser_.addOption(hotkey_);
    parser_.addOption(autostart_);
    parser_.addOptions(toolkitOptions());
}

CommandLineRequest CommandLine::parse(const QStringList& arguments)
{
    using Action = CommandLineRequest::Action;
    const auto error = [](const QString& text) {
        return CommandLineRequest{Action::Error, 1, text};
    };

    if (!parser_.parse(arguments))
        return error(parser_.errorText());
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all")))
        return {Action::Help, 1, {}};
    if (parser_.isSet(QStringLiteral("version")))
        return {Action::Version, 1, {}};
    if (!parser_.positionalArguments().isEmpty())
        return error(QStringLiteral("Unexpected argument '%1'.")
                         .arg(parser_.positionalArguments().constFirst()));

    int passes = 1;
    if (parser_.isSet(passes_)) {
        if (!parser_.isSet(clean_))
            return error(QStringLiteral("--passes is only used with --clean."));
        bool isNumber = false;
        passes = parser_.value(passes_).toInt(&isNumber);
        if (!isNumber || passes < 1 || passes > kMaxPasses)
            return error(QStringLiteral("--passes wants a whole number from 1 to %1, not '%2'.")
                             .arg(kMaxPasses)
                             .arg(parser_.value(passes_)));
    }
    // Options that store a setting and exit are used one at a time.
    int storing = 0;
    for (const auto* option : {&cleanBelow_, &cleanEvery_, &hotkey_, &autostart_})
        storing += parser_.isSet(*option) ? 1 : 0;
    const bool withOthers =
        storing > 1 || parser_.isSet(clean_) || parser_.isSet(history_) || parser_.isSet(hidden_);
    if (parser_.isSet(cleanEvery_)) {
        if (withOthers)
            return error(QStringLiteral("--clean-every is used on its own."));
        const auto& row = settings::setting(settings::Key::CleanEvery);
        bool isNumber = false;
        const int minutes = parser_.value(cleanEvery_).toInt(&isNumber);
        if (!isNumber || !row.allows(minutes))
            return error(QStringLiteral("--clean-every wants a whole number of minutes from %1 "
                                        "to %2, not '%3'.")
                             .arg(row.lowest)
                             .arg(row.highest)
                             .arg(parser_.value(cleanEvery_)));
        CommandLineRequest request{Action::StoreCleanEvery, 1, {}};
        request.cleanEvery = minutes;
        return request;
    }
    if (parser_.isSet(hotkey_)) {
        if (withOthers)
            return error(QStringLiteral("--hotkey is used on its own."));
        CommandLineRequest request{Action::StoreHotkey, 1, {}};
        const QString keys = parser_.value(hotkey_).trimmed();
        if (keys.isEmpty())
            return request;
        const auto hotkey = settings::parseHotkey(keys);
        if (!hotkey)
            return error(QStringLiteral("--hotkey wants one key with Ctrl, Alt or Meta (such as "
                                        "Ctrl+Alt+M), a function key, or '' for none, not '%1'.")
                             .arg(keys));
        request.hotkey = hotkey->text();
        return request;
    }
    if (parser_.isSet(autostart_)) {
        if (withOthers)
            return error(QStringLiteral("--autostart is used on its own."));
        const QString value = parser_.value(autostart_);
        if (value != QStringLiteral("on") && value != QStringLiteral("off"))
            return error(QStringLiteral("--autostart wants on or off, not '%1'.").arg(value));
        CommandLineRequest request{Action::SetAutostart, 1, {}};
        request.autostart = value == QStringLiteral("on");
        return request;
    }
    if (parser_.isSet(cleanBelow_)) {
        if (withOthers)
            return error(QStringLiteral("--clean-below is used on its own."));
        const auto& row = settings::setting(settings::Key::CleanBelow);
        bool isNumber = false;
        const int percent = parser_.value(cleanBelow_).toInt(&isNumber);
        if (!isNumber || !row.allows(percent))
            return error(QStringLiteral("--clean-below wants a whole number from %1 to %2, not "
                                        "'%3'.")
                             .arg(row.lowest)
                             .arg(row.highest)
                             .arg(parser_.value(cleanBelow_)));
        CommandLineRequest request{Action::StoreCleanBelow, 1, {}};
        request.cleanBelow = percent;
        return request;
    }
    if (parser_.isSet(clean_)) {
        if (parser_.isSet(history_))
            return error(QStringLiteral("--history opens a window; --clean has none."));
        if (parser_.isSet(hidden_))
            return error(QStringLiteral("--hidden starts the program; --clean has no window."));
        return {Action::Clean, passes, {}};
    }
    CommandLineRequest request{Action::ShowWindow, 1, {}};
    request.history = parser_.isSet(history_);
    request.hidden = parser_.isSet(hidden_);
    return request;
}

QString CommandLine::helpText() const
{
    return parser_.helpText();
}

QString CommandLine::versionText() const
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') +
           QCoreApplication::applicationVersion() + QLatin1Char('\n');
}

int answerWithoutWindow(const CommandLine& commandLine, const CommandLineRequest& request,
                        const CommandLineCleanServices& services, QTextStream& out,
                        QTextStream& err)
{
    using Action = CommandLineRequest::Action;
    switch (request.action) {
    case Action::Help:
        out << commandLine.helpText() << Qt::flush;
        return 0;
    case Action::Version:
        out << commandLine.versionText() << Qt::flush;
        return 0;
    case Action::Clean:
        return runCommandLineClean(services, request.passes, out, err);
    case Action::Error:
    case Action::ShowWindow:
    case Action::StoreCleanBelow:
    case Action::StoreCleanEvery:
    case Action::StoreHotkey:
    case Action::SetAutostart:
        break;
    }
    err << QStringLiteral("kesto-orvelle: ") << request.error << QLatin1Char('\n')
        << commandLine.helpText() << Qt::flush;
    return 2;
}

int answerStoreCleanBelow(const CommandLineRequest& request, settings::SettingsStore& store)
{
    settings::SaveSetting(store, settings::Key::CleanBelow, request.cleanBelow);
    return 0;
}

int answerStoreCleanEvery(const CommandLineRequest& request, settings::SettingsStore& store)
{
    settings::SaveSetting(store, settings::Key::CleanEvery, request.cleanEvery);
    return 0;
}

int answerStoreHotkey(const CommandLineRequest& request, settings::SettingsStore& store)
{
    settings::saveHotkey(store, settings::parseHotkey(request.hotkey));
    return 0;
}

int answerSetAutostart(const CommandLineRequest& request, Autostart& autostart, QTextStream& err)
{
    if (const auto failure = autostart.setEnabled(request.autostart)) {
        err << QStringLiteral("kesto-orvelle: starting at login could not be switched %1: %2\n")
                   .arg(request.autostart ? QStringLiteral("on") : QStringLiteral("off"), *failure)
            << Qt::flush;
        return 1;
    }
    if (autostart.enabled() != request.autostart) {
        err << QStringLiteral("kesto-orvelle: starting at login could not be switched %1: %2 "
                              "does not read back so\n")
                   .arg(request.autostart ? QStringLiteral("on") : QStringLiteral("off"),
                        autostart.location())
            << Qt::flush;
        return 1;
    }
    return 0;
}

} // namespace kesto
