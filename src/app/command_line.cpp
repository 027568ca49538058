#include "app/command_line.h"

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
               QStringLiteral("Open the Memory History window with the main window."))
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
    if (parser_.isSet(cleanBelow_)) {
        if (parser_.isSet(clean_) || parser_.isSet(history_))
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
        return {Action::Clean, passes, {}};
    }
    CommandLineRequest request{Action::ShowWindow, 1, {}};
    request.history = parser_.isSet(history_);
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
        break;
    }
    err << QStringLiteral("kesto-orvelle: ") << request.error << QLatin1Char('\n')
        << commandLine.helpText() << Qt::flush;
    return 2;
}

int answerStoreCleanBelow(const CommandLineRequest& request, settings::SettingsStore& store)
{
    // Why it could not be stored is on standard error already.
    return settings::SaveSetting(store, settings::Key::CleanBelow, request.cleanBelow) ? 0 : 1;
}

} // namespace kesto
