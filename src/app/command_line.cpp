/*
 * Turns the program's arguments into a CommandLineRequest and answers the requests that need no
 * window. CommandLine registers its own options, plus the toolkit's options hidden from the help.
 * parse first rejects misspelt single-dash words through singleDashWord, then lets
 * QCommandLineParser read the arguments, then checks combinations in a fixed order: help, version,
 * --gentle and --passes, the four setting options, --clean, and finally showing the window.
 * answerWithoutWindow prints help, the version or a clean's figures. answerStoreSetting saves one
 * setting to a store, and answerSetAutostart switches starting at login and reads the result back.
 * They return 0 on success, 1 on failure and 2 for a usage error or an action they do not handle.
 */
#include "app/command_line.h"

#include "settings/hotkey.h"
#include "settings/persistent_settings.h"
#include "shared/desktop_identity.h"

#include <QCoreApplication>

#include <array>

namespace kesto {
namespace {

// Options the window toolkit reads for itself (-platform offscreen, ...):
// accepted here so that they still reach it, but not offered in the help.
// They are the only words that may follow a single dash.
constexpr std::array kToolkitOptionsWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin",
    "display",  "qwindowgeometry",    "qwindowtitle",  "qwindowicon",
    "style",    "stylesheet",         "session"};
// Switches take no value, so singleDashWord never skips the argument after one of these.
constexpr std::array kToolkitSwitches{"reverse", "nograb", "dograb", "sync"};

// Options that take a value get the value name "value". singleDashWord relies on that non-empty
// name to step over the word that follows, as in "-platform offscreen".
QList<QCommandLineOption> toolkitOptions()
{
    QList<QCommandLineOption> options;
    for (const char* name : kToolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.append(option);
    }
    for (const char* name : kToolkitSwitches) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.append(option);
    }
    return options;
}

// Writing out, then whether it all reached its place: output that a full
// disk or a closed pipe swallowed is a failure.
bool wrote(QTextStream& out, const QString& text)
{
    // Flushing before reading the status makes a failed write show up now rather than at some
    // later flush.
    out << text << Qt::flush;
    return out.status() == QTextStream::Ok;
}

} // namespace

// The ranges in the help texts come from kMaxPasses and from the highest value in each setting's
// table row, so the help follows any change to those limits.
CommandLine::CommandLine()
    : help_({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
            QStringLiteral("Show this help and exit.")),
      version_({QStringLiteral("v"), QStringLiteral("version")},
               QStringLiteral("Show the program's version and exit.")),
      clean_(QStringLiteral("clean"),
             QStringLiteral("Clean memory once, without a window, print the megabytes "
                            "released and exit.")),
      passes_(QStringLiteral("passes"),
              QStringLiteral("With --clean: make <n> cleans (1 to %1), 5 seconds apart, and "
                             "print each one's figure and the total.")
                  .arg(kMaxPasses),
              QStringLiteral("n")),
      gentle_(QStringLiteral("gentle"),
              QStringLiteral("With --clean: a gentle clean, which drops the file cache but stops "
                             "before programs' memory would go out to swap.")),
      cleanBelow_(QStringLiteral("clean-below"),
                  QStringLiteral("Set <n> (1 to %1, 0 for off) as the share of installed "
                                 "memory below which the program cleans by itself, and exit. "
                                 "The running program uses it at once; otherwise it is stored "
                                 "for the next start.")
                      .arg(settings::setting(settings::Key::CleanBelow).highest),
                  QStringLiteral("n")),
      history_(QStringLiteral("history"),
               QStringLiteral("Open the Memory History window with the main window.")),
      hidden_(QStringLiteral("hidden"),
              QStringLiteral("Start with only the tray icon (with the main window minimised "
                             "where the desktop has no tray).")),
      cleanEvery_(QStringLiteral("clean-every"),
                  QStringLiteral("Set <n> (1 to %1, 0 for off) as the minutes between the "
                                 "cleans the program makes by itself, and exit. The running "
                                 "program uses it at once; otherwise it is stored for the next "
                                 "start.")
                      .arg(settings::setting(settings::Key::CleanEvery).highest),
                  QStringLiteral("n")),
      hotkey_(QStringLiteral("hotkey"),
              QStringLiteral("Set <keys> (such as Ctrl+Alt+M; empty for none) as the "
                             "system-wide key that starts a clean, and exit. The running "
                             "program takes it at once; otherwise it is stored for the next "
                             "start."),
              QStringLiteral("keys")),
      autostart_(QStringLiteral("autostart"),
                 QStringLiteral("Start the program hidden at every login (on) or not (off), "
                                "and exit."),
                 QStringLiteral("on|off"))
{
    // The description also tells the user which options act on an instance that is already
    // running.
    parser_.setApplicationDescription(
        QStringLiteral("Shows total and available physical memory and frees physical memory.\n"
                       "Without options it opens its main window. Started again while it runs,\n"
                       "it brings that window forward, and --history, --clean-below,\n"
                       "--clean-every and --hotkey act on the program already running."));
    // Single-dash words are the toolkit's own options, not bundles of letters.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The toolkit's own --help-all would promise its options, which are
    // not shown: the help here is the program's alone.
    for (const QCommandLineOption* option : ownOptions())
        parser_.addOption(*option);
    // The list is kept as a member because toolkitOption returns pointers into it; those pointers
    // stay valid only while toolkitOptions_ is left unchanged.
    toolkitOptions_ = toolkitOptions();
    parser_.addOptions(toolkitOptions_);
}

// Pointers to the eleven option members, in help order. The constructor registers them from this
// array and ownOption searches it.
std::array<const QCommandLineOption*, 11> CommandLine::ownOptions() const
{
    // In the order the help lists them.
    return {&help_,    &version_, &clean_,      &passes_, &gentle_,   &cleanBelow_,
            &history_, &hidden_,  &cleanEvery_, &hotkey_, &autostart_};
}

// Matches any alias of an option, so "?" and "h" both find help_. Returns null for a name that is
// not the program's own.
const QCommandLineOption* CommandLine::ownOption(const QString& name) const
{
    for (const QCommandLineOption* option : ownOptions())
        if (option->names().contains(name))
            return option;
    return nullptr;
}

// Same lookup over the hidden toolkit options; "display" finds one, "clean" gives null.
const QCommandLineOption* CommandLine::toolkitOption(const QString& name) const
{
    for (const QCommandLineOption& option : toolkitOptions_)
        if (option.names().contains(name))
            return &option;
    return nullptr;
}

// Each check returns at once, so the first problem found decides the message. Help wins over
// version, and both win over every later option once the words themselves are valid.
CommandLineRequest CommandLine::parse(const QStringList& arguments)
{
    using Action = CommandLineRequest::Action;
    const auto error = [](const QString& text) {
        // An Error request carries passes 1 and the message; answerWithoutWindow prints it and
        // returns 2.
        return CommandLineRequest{Action::Error, 1, text};
    };

    // Runs before the parser, so "-clean" gets the "did you mean '--clean'" hint instead of the
    // parser's generic complaint.
    if (const auto word = singleDashWord(arguments))
        return error(*word);
    // Unknown long options and missing values are reported in the parser's own words.
    if (!parser_.parse(arguments))
        return error(parser_.errorText());
    // A word left over is a mistake even beside --help or --version: a
    // script that passes one expects it to be used.
    if (!parser_.positionalArguments().isEmpty())
        return error(QStringLiteral("Unexpected argument '%1'.")
                         .arg(parser_.positionalArguments().constFirst()));
    if (parser_.isSet(help_))
        return {Action::Help, 1, {}};
    if (parser_.isSet(version_))
        return {Action::Version, 1, {}};

    // --gentle and --passes are checked before the setting options, so "--passes 2 --hotkey x"
    // reports the missing --clean.
    if (parser_.isSet(gentle_) && !parser_.isSet(clean_))
        return error(QStringLiteral("--gentle is only used with --clean."));
    // One pass unless asked. "--passes 0", "--passes 2x" or a number above kMaxPasses is refused,
    // quoting the text as given.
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
    // withOthers is true when two setting options are given, or any one of them appears with
    // --clean, --history or --hidden. With "--clean-below 10 --clean-every 5", storing is 2 and
    // the --clean-every branch reports first, because it is checked before --clean-below.
    for (const auto* option : {&cleanBelow_, &cleanEvery_, &hotkey_, &autostart_})
        storing += parser_.isSet(*option) ? 1 : 0;
    const bool withOthers =
        storing > 1 || parser_.isSet(clean_) || parser_.isSet(history_) || parser_.isSet(hidden_);
    if (parser_.isSet(cleanEvery_)) {
        if (withOthers)
            return error(QStringLiteral("--clean-every is used on its own."));
        const auto& row = settings::setting(settings::Key::CleanEvery);
        // An empty result from allowedWholeNumber is treated as a refusal; the message quotes the
        // row's lowest and highest values.
        const auto minutes = row.allowedWholeNumber(parser_.value(cleanEvery_));
        if (!minutes)
            return error(QStringLiteral("--clean-every wants a whole number of minutes from %1 "
                                        "to %2, not '%3'.")
                             .arg(row.lowest)
                             .arg(row.highest)
                             .arg(parser_.value(cleanEvery_)));
        CommandLineRequest request{Action::StoreCleanEvery, 1, {}};
        request.cleanEvery = *minutes;
        return request;
    }
    if (parser_.isSet(hotkey_)) {
        if (withOthers)
            return error(QStringLiteral("--hotkey is used on its own."));
        CommandLineRequest request{Action::StoreHotkey, 1, {}};
        // Trimming means "--hotkey ''" and "--hotkey '  '" both give a StoreHotkey request with no
        // keys, which clears the key.
        const QString keys = parser_.value(hotkey_).trimmed();
        if (keys.isEmpty())
            return request;
        const auto hotkey = settings::parseHotkey(keys);
        if (!hotkey)
            return error(QStringLiteral("--hotkey wants one key with Ctrl, Alt or Meta (such as "
                                        "Ctrl+Alt+M), a function key, or '' for none, not '%1'.")
                             .arg(keys));
        // The request carries the parsed key's own text rather than the raw input.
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
        const auto percent = row.allowedWholeNumber(parser_.value(cleanBelow_));
        if (!percent)
            return error(QStringLiteral("--clean-below wants a whole number from %1 to %2, not "
                                        "'%3'.")
                             .arg(row.lowest)
                             .arg(row.highest)
                             .arg(parser_.value(cleanBelow_)));
        CommandLineRequest request{Action::StoreCleanBelow, 1, {}};
        request.cleanBelow = *percent;
        return request;
    }
    // --gentle and --passes were already tied to --clean above; here --clean only has to refuse
    // the two window options.
    if (parser_.isSet(clean_)) {
        if (parser_.isSet(history_))
            return error(QStringLiteral("--history opens a window; --clean has none."));
        if (parser_.isSet(hidden_))
            return error(QStringLiteral("--hidden starts the program; --clean has no window."));
        {
            // passes holds the value checked above, or 1 when --passes was absent.
            CommandLineRequest request{Action::Clean, passes, {}};
            request.gentle = parser_.isSet(gentle_);
            return request;
        }
    }
    // Reached only when no action option is set. --history and --hidden may be combined here.
    CommandLineRequest request{Action::ShowWindow, 1, {}};
    request.history = parser_.isSet(history_);
    request.hidden = parser_.isSet(hidden_);
    return request;
}

// Words such as "-clean" are long options with a dash missing, not the
// option itself: only the toolkit's own options are written so.
std::optional<QString> CommandLine::singleDashWord(const QStringList& arguments) const
{
    // Starts at 1 to skip the program's own path, and stops at "--" because every word after it is
    // positional.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        // Plain words and a lone "-" are not options.
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
            continue;
        const bool doubleDash = argument.startsWith(QStringLiteral("--"));
        // Strips the dashes and any inline value: "--passes=3" gives "passes" and "-platform=xcb"
        // gives "platform".
        const QString name = argument.mid(doubleDash ? 2 : 1).section(QLatin1Char('='), 0, 0);
        const QCommandLineOption* toolkit = toolkitOption(name);
        const QCommandLineOption* ours = ownOption(name);
        // A single-dash word longer than one letter is refused unless the toolkit owns it.
        // "-clean" gets the hint, "-foo" a plain refusal, and "-v" passes as a short option.
        if (!doubleDash && name.size() > 1 && !toolkit) {
            return ours ? QStringLiteral("Unknown option '-%1'; did you mean '--%1'?").arg(name)
                        : QStringLiteral("Unknown option '-%1'.").arg(name);
        }
        // The value of an option is no option, whatever it looks like.
        const QCommandLineOption* option = ours ? ours : toolkit;
        // Without this skip, "--hotkey -abc" would treat the value "-abc" as a misspelt option.
        // With "=" the value is already inside the same word.
        if (!argument.contains(QLatin1Char('=')) && option && !option->valueName().isEmpty())
            ++i;
    }
    return std::nullopt;
}

QString CommandLine::helpText() const
{
    // The usage line names the program, not the path it was started by.
    QString text = parser_.helpText();
    // The usage line is rewritten only when " [options]" appears on its first line. Everything
    // between "Usage: " and that marker becomes kCommandName.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString usage = QStringLiteral("Usage: ");
    const qsizetype optionsAt = text.indexOf(QStringLiteral(" [options]"));
    if (text.startsWith(usage) && optionsAt > 0 && optionsAt < lineEnd)
        text.replace(usage.size(), optionsAt - usage.size(), kCommandName);
    return text;
}

// As GNU tools end theirs: who holds the copyright and on what terms the
// program comes, as its copyright file says.
QString CommandLine::versionText() const
{
    // The version comes from the application object and is followed by a fixed notice ending in a
    // newline.
    return QStringLiteral("Kesto Orvelle ") + QCoreApplication::applicationVersion() +
           QStringLiteral("\n"
                          "Copyright (C) 2026 Kesto Soft. All rights reserved.\n"
                          "License: proprietary. This program may be used and copied as "
                          "delivered.\n"
                          "There is NO WARRANTY, to the extent permitted by applicable law.\n");
}

int answerWithoutWindow(const CommandLine& commandLine, const CommandLineRequest& request,
                        const CommandLineCleanServices& services, QTextStream& out,
                        QTextStream& err)
{
    using Action = CommandLineRequest::Action;
    int status = 0;
    switch (request.action) {
    case Action::Help:
        status = wrote(out, commandLine.helpText()) ? 0 : 1;
        break;
    case Action::Version:
        status = wrote(out, commandLine.versionText()) ? 0 : 1;
        break;
    case Action::Clean: {
        // Works on a copy, so gentle mode applies to this clean only and the caller's services
        // stay as they were.
        CommandLineCleanServices asked = services;
        if (request.gentle)
            asked.mode = ClaimMode::Gentle;
        status = runCommandLineClean(asked, request.passes, out, err);
        // Writing an empty text flushes and checks the stream, so output lost during the clean
        // turns a successful clean into status 1.
        if (!wrote(out, QString()))
            status = 1;
        break;
    }
    // An Error request, or any action this function does not answer, prints request.error and a
    // pointer to --help. It returns 2 before the standard-output check below.
    case Action::Error:
    case Action::ShowWindow:
    case Action::StoreCleanBelow:
    case Action::StoreCleanEvery:
    case Action::StoreHotkey:
    case Action::SetAutostart:
        err << kCommandName << QStringLiteral(": ") << request.error << QLatin1Char('\n')
            << QStringLiteral("Try '") << kCommandName << QStringLiteral(" --help'") << Qt::endl;
        return 2;
    }
    // A failed write to standard output is also reported on the error stream, so the user sees why
    // the status is 1.
    if (out.status() != QTextStream::Ok)
        err << kCommandName << QStringLiteral(": cannot write to standard output") << Qt::endl;
    return status;
}

int answerStoreSetting(const CommandLineRequest& request, settings::SettingsStore& store,
                       QTextStream& err)
{
    using Action = CommandLineRequest::Action;
    // stored stays false unless the save call for the request's action succeeds.
    bool stored = false;
    QString option;
    switch (request.action) {
    case Action::StoreCleanBelow:
        stored = settings::SaveSetting(store, settings::Key::CleanBelow, request.cleanBelow);
        option = QStringLiteral("--clean-below");
        break;
    case Action::StoreCleanEvery:
        stored = settings::SaveSetting(store, settings::Key::CleanEvery, request.cleanEvery);
        option = QStringLiteral("--clean-every");
        break;
    case Action::StoreHotkey:
        // The stored text is parsed again into the form saveHotkey takes.
        stored = settings::saveHotkey(store, settings::parseHotkey(request.hotkey));
        option = QStringLiteral("--hotkey");
        break;
    // Any action that does not store a setting is answered as a usage error.
    default: // nothing to store
        return 2;
    }
    if (stored)
        return 0;
    // Names both the option and the settings file, so the user can tell which file refused the
    // write.
    err << QStringLiteral("kesto-orvelle: %1 could not be stored in %2")
               .arg(option, store.fileName())
        << Qt::endl;
    return 1;
}

int answerSetAutostart(const CommandLineRequest& request, Autostart& autostart, QTextStream& err)
{
    // setEnabled returns a failure description when switching fails; the message includes it.
    if (const auto failure = autostart.setEnabled(request.autostart)) {
        err << QStringLiteral("kesto-orvelle: starting at login could not be switched %1: %2\n")
                   .arg(request.autostart ? QStringLiteral("on") : QStringLiteral("off"), *failure)
            << Qt::flush;
        return 1;
    }
    // A switch that reported success is still checked by reading it back. A mismatch is reported
    // together with the autostart location.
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
