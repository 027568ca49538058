// One window per user and display, and the channel through which a later
// start passes its request to the running program: what it carries, what
// the running program does with it, and what anybody or anything else
// placed in the way cannot make it do.

#include "app/command_line.h"
#include "app/instance_request.h"
#include "app/raise_window.h"
#include "app/request_answers.h"
#include "app/single_instance.h"
#include "fakes/program_fixture.h"
#include "platform/private_files.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_history_window.h"
#include "ui/memory_monitor.h"
#include "ui/tray_icon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Tests the one-instance-per-user-and-display rule and the file channel through which a later
// start hands its request to the running instance. The checks run at three levels: the message
// format and display naming on their own; `SingleInstance` objects in this process that meet in a
// temporary folder; and the built program, run as child processes with XDG folders pointed at
// temporary ones. `Running` is a first instance whose answerer records each request, and
// `sendAndWait` is a later start that returns the problems its answer carried. `placeRequest` and
// `writeFile` put files straight into the meeting folder, standing in for other starts or for
// anything else found there. Some tests change `XDG_RUNTIME_DIR`, `XDG_CACHE_HOME` or
// `XDG_ACTIVATION_TOKEN` in this process and set them back before they check anything.
Q_DECLARE_METATYPE(kesto::InstanceMessage)

namespace {

// The display every in-process instance here is given. `requestFileName` and the reply name in
// `aDamagedRequestIsAnsweredWithWhy` spell out the file names the instance for this display is
// expected to pick up, so they must change together with it.
const QString kDisplay = QStringLiteral(":42");
// An owner other than the test's own, given with chown; only the tests that run as root use it,
// and the others skip.
constexpr uid_t kAnotherUser = 65534;

// A request of Request kind that carries only the show key, with the value passed as it is; tests
// use it for "main", "history" and "nothing" alike.
kesto::InstanceMessage showRequest(const QString& what)
{
    kesto::InstanceMessage request(kesto::InstanceMessage::Kind::Request);
    request.set(kesto::request::kShow, what);
    return request;
}

// The first instance, answering as told and keeping what it was asked.
struct Running
{
    // `start()` runs before `answerWith`, so for a moment there is no answerer;
    // `aProgramThatDoesNotAnswerIsReported` shows that a request then waits rather than failing.
    // The lambda holds `this`, so a Running must outlive every request it answers.
    explicit Running(const QString& folder) : instance(folder, kDisplay)
    {
        started = instance.start();
        instance.answerWith([this](const kesto::InstanceMessage& request) {
            asked.append(request);
            return reply;
        });
    }
    kesto::SingleInstance instance;
    // Kept for the test to compare, so the constructor itself never fails a test.
    kesto::SingleInstance::Start started;
    // Every request the answerer was handed, in the order it got them.
    QList<kesto::InstanceMessage> asked;
    // Read each time a request is answered, so a test that assigns it after construction changes
    // the answer to the next request.
    kesto::InstanceMessage reply = kesto::replyDone();
};

// A later start's request and what it was answered.
QStringList sendAndWait(const QString& folder, const kesto::InstanceMessage& request,
                        std::chrono::milliseconds timeout = kesto::SingleInstance::kAnswerTime)
{
    // An empty list means the request was done. The two texts below are never problems the channel
    // produces, so a test comparing against its expected list fails visibly when this start turned
    // out first or heard nothing.
    kesto::SingleInstance later(folder, kDisplay);
    if (later.start() != kesto::SingleInstance::Start::AlreadyRunning)
        return {QStringLiteral("not a later start")};
    // Set up before send, so an answer is caught however soon it comes.
    QSignalSpy answered(&later, &kesto::SingleInstance::answered);
    later.send(request, timeout);
    // Waits 5 s beyond the start's own timeout, so a start that gives up still reports that it
    // did; with 300 ms this waits 5.3 s.
    if (!answered.wait(static_cast<int>(timeout.count()) + 5000))
        return {QStringLiteral("no answer at all")};
    // The first emission's first argument, the list of problems.
    return answered.first().first().toStringList();
}

// For example, id "1-ab" gives "kesto-orvelle-_42.1-ab.request".
QString requestFileName(const QString& id)
{
    return QStringLiteral("kesto-orvelle-_42.") + id + QStringLiteral(".request");
}

// True only when the file opens and every byte is written; empty contents give an empty file and
// true. Opening for writing truncates an existing file.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A failed open and an empty file both give an empty array, so callers cannot tell them apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The peak resident size of this process, which Linux reports in kilobytes. A peak never falls, so
// the difference between two readings is only the growth beyond the earlier peak.
long maxResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The program itself, started as a user would from a terminal.
struct ProgramRun
{
    // -1 when the program did not start, did not end in time, or crashed.
    int status = -1;
    // Everything the program wrote to standard error.
    QByteArray err;
};

// Points the runtime and settings folders at the test's own and forces the offscreen platform.
// `WAYLAND_DISPLAY` is removed so that the program's display name comes from DISPLAY alone; with
// both set, `displayNames` shows they would be joined into another name.
ProgramRun runProgram(const QString& runtime, const QString& display, const QStringList& options,
                      const QString& config)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(QStringLiteral(KESTO_PROGRAM), options);
    ProgramRun run;
    // It leaves by itself; a program that opened its window would not. The
    // test's own event loop runs meanwhile, to answer it.
    if (!program.waitForStarted(30'000) || !finished.wait(60'000)) {
        // Killed and reaped so no child outlives the test; the run keeps status -1 and an empty
        // error.
        program.kill();
        program.waitForFinished();
        return run;
    }
    // A crash also gives -1, so a test expecting exit code 0 or 1 fails.
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.err = program.readAllStandardError();
    return run;
}

// The folder the running program of a test meets later starts in: the
// program, started with XDG_RUNTIME_DIR=runtime, looks there.
QString meetingFolder(const QTemporaryDir& runtime)
{
    // Only the path; the tests that run the program create it with `makePrivateFolder` first.
    return runtime.path() + QStringLiteral("/kesto-orvelle");
}

// The program started as a user would from the desktop, with a home, a
// runtime folder and settings of its own, and left running.
struct Desktop
{
    // Each Desktop has its own home, runtime and settings folders, removed with it.
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir config;

    // The same environment as `runProgram`, plus HOME and no options. It does not wait for the
    // program to start; the caller owns the process, and destroying a QProcess kills a program
    // still running.
    std::unique_ptr<QProcess> start() const
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DISPLAY"), kDisplay);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program->setProcessEnvironment(environment);
        program->start(QStringLiteral(KESTO_PROGRAM), QStringList());
        return program;
    }

    // Where this Desktop's program and any later start meet.
    QString folder() const { return meetingFolder(runtime); }
    // The settings file the program is expected to write under `XDG_CONFIG_HOME`;
    // `aStartWhileTheProgramEndsOpensTheWindow` locks its ".lock" sibling.
    QString settingsFile() const { return config.filePath(QStringLiteral("Kesto Soft.conf")); }

    // The process holding the instance's lock, 0 for none.
    qint64 lockHolder() const
    {
        // Reads at most 1024 bytes of the lock file and takes the text up to the first newline as
        // a number: "1234\n…" gives 1234. A missing or refused file, or text that is no number,
        // gives 0; without a newline, `left(-1)` keeps the whole text.
        QString problem;
        const auto contents = kesto::readOwnFile(
            kesto::SingleInstance(folder(), kDisplay).lockPath(), 1024, &problem);
        return contents ? contents->left(contents->indexOf('\n')).toLongLong() : 0;
    }
};

// Tells when a file is opened, as reading it does.
class FileOpens
{
public:
    // Non-blocking, so reading after a wakeup never stalls. The notifier exists only when both
    // inotify calls succeed, and it is what `wait` relies on. Opens made before construction are
    // not seen.
    explicit FileOpens(const QString& path) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (watch_ >= 0 &&
            inotify_add_watch(watch_, QFile::encodeName(path).constData(), IN_OPEN) >= 0)
            opened_ = std::make_unique<QSocketNotifier>(watch_, QSocketNotifier::Read);
    }
    // The notifier goes before the descriptor it watches is closed.
    ~FileOpens()
    {
        opened_.reset();
        if (watch_ >= 0)
            ::close(watch_);
    }

    // Waits until the file has been opened since this began to watch
    // (not merely removed, which ends the watch).
    bool wait(int timeoutMs)
    {
        // Without a watch there is nothing to wait for.
        if (!opened_)
            return false;
        // Waiting on the spy runs the event loop, which is what lets the notifier fire.
        QSignalSpy activated(opened_.get(), &QSocketNotifier::activated);
        QDeadlineTimer deadline(timeoutMs);
        // Ends when the time left reaches zero without a wakeup.
        while (activated.wait(static_cast<int>(deadline.remainingTime()))) {
            // Aligned for `inotify_event`; 4096 bytes hold several events with their names.
            alignas(inotify_event) char events[4096];
            // With nothing to read, the non-blocking read gives -1, and the loop below does not
            // run.
            const ssize_t size = ::read(watch_, events, sizeof events);
            // Each event is a header followed by `len` bytes of name. The kernel also sends the
            // removal notice without being asked for it, so any event that is not an open is
            // stepped over.
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_OPEN)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    // The inotify descriptor, negative when it could not be made.
    int watch_;
    // Null unless the watch was set up.
    std::unique_ptr<QSocketNotifier> opened_;
};

// A request as a start writes it: whole, under its own name.
bool placeRequest(const QString& folder, const QString& id, const QByteArray& contents)
{
    // Written under a ".tmp" name and then renamed, so nothing ever sees a half-written file under
    // the request name. False if either step fails; the rename also fails when a file with the
    // request name already exists.
    const QString request = QDir(folder).filePath(requestFileName(id));
    return writeFile(request + QStringLiteral(".tmp"), contents) &&
           QFile::rename(request + QStringLiteral(".tmp"), request);
}

} // namespace

// Each private slot is one QTest test, and a slot ending in "_data" supplies the rows for the slot
// of the same name.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // --- The request and its answer ---------------------------------------

    void aLaterStartsRequestReachesTheRunningProgram()
    {
        QTemporaryDir folder;
        Running first(folder.path());
        QCOMPARE(first.started, kesto::SingleInstance::Start::First);

        // Answered by the default `replyDone`, which carries no problems.
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("history"))), QStringList());
        QCOMPARE(first.asked.size(), 1);
        QCOMPARE(first.asked[0].value(kesto::request::kShow), QStringLiteral("history"));
        // Nothing is left behind in the folder but the lock.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System),
                 QStringList{QFileInfo(first.instance.lockPath()).fileName()});
    }

    void whatTheLaterStartIsAnswered_data()
    {
        // Passing a message as a column needs the metatype declared at the top of the file.
        QTest::addColumn<kesto::InstanceMessage>("reply");
        QTest::addColumn<QStringList>("problems");
        // A done reply that names one key under `kUnknown`, as a running program that lacks the
        // key would send it.
        auto unknown = [](const char* key) {
            auto reply = kesto::replyDone();
            reply.add(kesto::request::kUnknown, QString::fromLatin1(key));
            return reply;
        };
        QTest::newRow("done") << kesto::replyDone() << QStringList();
        QTest::newRow("failed") << kesto::replyFailed({QStringLiteral("cannot store it")})
                                << QStringList{
                                       QStringLiteral("the running program: cannot store it")};
        // These two rows differ only in the key: the later start turns clean-below into a problem,
        // but lets activation-token pass unremarked.
        QTest::newRow("an unknown key that matters")
            << unknown("clean-below")
            << QStringList{QStringLiteral("the running program is of an older version that does "
                                          "not know 'clean-below'; end it and start it again")};
        QTest::newRow("an unknown key it can do without")
            << unknown("activation-token") << QStringList();
        // A reply with no status at all is treated as a failure.
        QTest::newRow("no status")
            << kesto::InstanceMessage(kesto::InstanceMessage::Kind::Reply)
            << QStringList{QStringLiteral("the running program could not do what was asked")};
    }

    void whatTheLaterStartIsAnswered()
    {
        QFETCH(kesto::InstanceMessage, reply);
        QFETCH(QStringList, problems);
        QTemporaryDir folder;
        Running first(folder.path());
        // Set after construction; Running reads it for each request.
        first.reply = reply;
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("main"))), problems);
    }

    void aProgramThatDoesNotAnswerIsReported()
    {
        QTemporaryDir folder;
        // Running, but never answering: requests wait for an answerer.
        kesto::SingleInstance first(folder.path(), kDisplay);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        // With a 300 ms wait, the problem quotes it as 0.3 seconds.
        const QStringList problems =
            sendAndWait(folder.path(), showRequest(QStringLiteral("main")), 300ms);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(QStringLiteral("did not answer within 0.3 seconds")),
                 qPrintable(problems[0]));
        // Its request is taken back, not acted on later.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.request")}), QStringList());
    }

    // Starts that were ended, or gave up waiting, while their requests were
    // answered never read their replies: the running program clears them
    // away once no start can still be waiting for them.
    void repliesNobodyReadsAreRemoved()
    {
        QTemporaryDir folder;
        Running first(folder.path());
        // Requests placed straight into the folder, with ids "1-ab" to "20-ab"; no start waits for
        // any of their replies.
        constexpr int kBurst = 20;
        for (int i = 1; i <= kBurst; ++i)
            QVERIFY(placeRequest(folder.path(), QStringLiteral("%1-ab").arg(i),
                                 "kesto-orvelle-request 1\nshow=nothing\n"));
        // The answers are given at once; only their replies stay.
        QTRY_COMPARE(first.asked.size(), kBurst);
        // One reply file for each request at this point.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.reply")}).size(), kBurst);
        // The time after which an unread reply goes, plus 5 s of margin.
        const int waitMs = static_cast<int>(kesto::SingleInstance::kUnreadReplyTime.count()) + 5000;
        // In the end only the lock remains.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder.path()).entryList(QDir::Files | QDir::System),
                                  QStringList{QFileInfo(first.instance.lockPath()).fileName()},
                                  waitMs);
        // And the next start is answered as ever.
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("main"))), QStringList());
    }

    // A program that has begun to end answers no request, not even one
    // already waiting: the start takes it back, waits for the program to
    // go and is then the first itself.
    void aProgramThatEndsHandsOverToTheWaitingStart()
    {
        QTemporaryDir folder;
        // Held by pointer so it can be destroyed halfway through, which ends the first instance.
        auto first = std::make_unique<Running>(folder.path());
        kesto::SingleInstance later(folder.path(), kDisplay);
        QCOMPARE(later.start(), kesto::SingleInstance::Start::AlreadyRunning);
        QSignalSpy answered(&later, &kesto::SingleInstance::answered);
        QSignalSpy becameFirst(&later, &kesto::SingleInstance::becameFirst);
        // Sent before the first stops answering, so the request is already waiting when it begins
        // to end.
        later.send(showRequest(QStringLiteral("main")));
        first->instance.stopAnswering();

        // Taken back, unanswered.
        QTRY_COMPARE(QDir(folder.path()).entryList({QStringLiteral("*.request")}), QStringList());
        QCOMPARE(first->asked.size(), 0);
        QCOMPARE(becameFirst.count(), 0);
        // Ending the first is what lets the later start take over.
        first.reset();
        QVERIFY(becameFirst.wait(10'000));
        // A start that takes over reports nothing: no problem and no answer.
        QCOMPARE(answered.count(), 0);

        // The start that took over answers the next one.
        QList<kesto::InstanceMessage> asked;
        // Set up the same way Running sets up its answerer.
        later.answerWith([&asked](const kesto::InstanceMessage& request) {
            asked.append(request);
            return kesto::replyDone();
        });
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("history"))), QStringList());
        QCOMPARE(asked.size(), 1);
    }

    // A start that finds the program ending writes no request, and one that
    // does not go in time is told so.
    void aProgramThatDoesNotEndIsReported()
    {
        QTemporaryDir folder;
        Running first(folder.path());
        // Stopped before the later start sends, so the start finds it ending.
        first.instance.stopAnswering();
        kesto::SingleInstance later(folder.path(), kDisplay);
        QCOMPARE(later.start(), kesto::SingleInstance::Start::AlreadyRunning);
        QSignalSpy answered(&later, &kesto::SingleInstance::answered);
        later.send(showRequest(QStringLiteral("main")));
        // Checked as soon as send returns: no request was written at all.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.request")}), QStringList());
        // The start's own limit for waiting on an ending program, plus 5 s of margin.
        QVERIFY(answered.wait(static_cast<int>(kesto::SingleInstance::kEndingTime.count()) + 5000));
        QCOMPARE(answered.first().first().toStringList(),
                 QStringList{QStringLiteral("already running, but it is ending and did not end "
                                            "within 5 seconds")});
        // The first never saw a request.
        QCOMPARE(first.asked.size(), 0);
    }

    void messagesAreSmallAndChecked_data()
    {
        // The raw bytes, and whether they decode as a request.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("plain") << QByteArray("kesto-orvelle-request 1\nshow=main\n") << true;
        QTest::newRow("no fields") << QByteArray("kesto-orvelle-request 1\n") << true;
        // Only the first "=" splits a line; the value keeps the rest.
        QTest::newRow("a value with = in it")
            << QByteArray("kesto-orvelle-request 1\nactivation-token=a=b\n") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("cut short") << QByteArray("kesto-orvelle-request 1\nshow=ma") << false;
        // The header must name the kind that is expected.
        QTest::newRow("a reply for a request")
            << QByteArray("kesto-orvelle-reply 1\nstatus=done\n") << false;
        // Version 2 is refused, like the version 9 in `aDamagedRequestIsAnsweredWithWhy`.
        QTest::newRow("a newer version")
            << QByteArray("kesto-orvelle-request 2\nshow=main\n") << false;
        QTest::newRow("no version") << QByteArray("kesto-orvelle-request\n") << false;
        QTest::newRow("a line without =") << QByteArray("kesto-orvelle-request 1\nshow\n") << false;
        QTest::newRow("a key in capitals")
            << QByteArray("kesto-orvelle-request 1\nShow=main\n") << false;
        QTest::newRow("a carriage return")
            << QByteArray("kesto-orvelle-request 1\nshow=main\r\n") << false;
        QTest::newRow("not UTF-8") << QByteArray("kesto-orvelle-request 1\nshow=\xff\n") << false;
        // A header followed by 65 field lines.
        QTest::newRow("too many lines")
            << QByteArray("kesto-orvelle-request 1\n") + QByteArray("show=main\n").repeated(65)
            << false;
        // One value of 5000 bytes.
        QTest::newRow("too long") << QByteArray("kesto-orvelle-request 1\nshow=") +
                                         QByteArray(5000, 'a') + '\n'
                                  << false;
    }

    void messagesAreSmallAndChecked()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QString problem;
        const auto message =
            kesto::InstanceMessage::decode(kesto::InstanceMessage::Kind::Request, bytes, &problem);
        // A problem is reported exactly when decoding fails.
        QCOMPARE(message.has_value(), read);
        QCOMPARE(problem.isEmpty(), read);
        // What is read must encode back to the identical bytes, so decoding keeps the field order
        // and changes nothing in the text.
        if (message)
            QCOMPARE(message->encoded(), bytes);
    }

    // --- One instance per user and display --------------------------------

    void displayNames_data()
    {
        // The `WAYLAND_DISPLAY` and DISPLAY values given, and the name expected back.
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("x11");
        QTest::addColumn<QString>("name");
        QTest::newRow(":61") << QString() << QStringLiteral(":61") << QStringLiteral(":61");
        QTest::newRow(":61.0") << QString() << QStringLiteral(":61.0") << QStringLiteral(":61");
        // Local spellings lose a "unix:" or "localhost:" prefix and any screen number.
        QTest::newRow("unix:61") << QString() << QStringLiteral("unix:61") << QStringLiteral(":61");
        QTest::newRow("unix:61.1")
            << QString() << QStringLiteral("unix:61.1") << QStringLiteral(":61");
        QTest::newRow("localhost:61")
            << QString() << QStringLiteral("localhost:61") << QStringLiteral(":61");
        // A display on another host keeps its host.
        QTest::newRow("another machine")
            << QString() << QStringLiteral("far.example:61") << QStringLiteral("far.example:61");
        // A one-digit display stays as it is; it must not be confused with ":61".
        QTest::newRow(":6") << QString() << QStringLiteral(":6") << QStringLiteral(":6");
        QTest::newRow("Wayland") << QStringLiteral("wayland-0") << QString()
                                 << QStringLiteral("wayland-0");
        // With both set, the names are joined with "-", and the X part loses its screen number.
        QTest::newRow("Wayland and X") << QStringLiteral("wayland-0") << QStringLiteral(":1.0")
                                       << QStringLiteral("wayland-0-:1");
        // Neither set gives an empty name.
        QTest::newRow("neither") << QString() << QString() << QString();
    }

    void displayNames()
    {
        QFETCH(QString, wayland);
        QFETCH(QString, x11);
        QFETCH(QString, name);
        QCOMPARE(kesto::SingleInstance::displayName(wayland, x11), name);
    }

    void oneDisplayUnderThreeNamesIsOneInstance()
    {
        QTemporaryDir folder;
        // Three spellings of one display give one name, and with it one lock.
        kesto::SingleInstance first(folder.path(),
                                    kesto::SingleInstance::displayName({}, QStringLiteral(":61")));
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        for (const char* spelling : {":61.0", "unix:61"}) {
            kesto::SingleInstance again(folder.path(), kesto::SingleInstance::displayName(
                                                           {}, QString::fromLatin1(spelling)));
            QCOMPARE(again.start(), kesto::SingleInstance::Start::AlreadyRunning);
        }
    }

    // A start launched with an activation token (Wayland) hands it to the
    // running instance, which needs it to take the focus; a start without
    // one passes none.
    void theActivationTokenGoesAlongWithTheRequest()
    {
        QTemporaryDir folder;
        Running first(folder.path());
        QCOMPARE(first.started, kesto::SingleInstance::Start::First);
        // A start with no options; `requestFor` reads the token from the environment as it builds
        // the request.
        const kesto::CommandLineRequest plainStart;

        qputenv("XDG_ACTIVATION_TOKEN", "launcher-token-1");
        QCOMPARE(sendAndWait(folder.path(), kesto::requestFor(plainStart)), QStringList());
        // Unset again so the next start, and any later test, passes no token.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QCOMPARE(sendAndWait(folder.path(), kesto::requestFor(plainStart)), QStringList());

        QCOMPARE(first.asked.size(), 2);
        QCOMPARE(first.asked[0].value(kesto::request::kActivationToken),
                 QStringLiteral("launcher-token-1"));
        // The key is absent, not merely empty.
        QVERIFY(!first.asked[1].has(kesto::request::kActivationToken));
    }

    // The running program asks for the focus with the token, as the
    // toolkit's Wayland platform reads it; one no window used is dropped.
    void theRaiseCarriesTheTokenToTheToolkit()
    {
        // The test needs to start with the token unset, or it would prove nothing.
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        {
            // Set for as long as the object lives, and cleared when it goes.
            const kesto::ActivationTokenInUse token(QStringLiteral("launcher-token-2"));
            QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("launcher-token-2"));
        }
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        {
            // An empty token never sets the variable.
            const kesto::ActivationTokenInUse none{QString()};
            QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        }
    }

    void anotherDisplayIsAnotherInstance()
    {
        QTemporaryDir folder;
        kesto::SingleInstance first(folder.path(), kDisplay);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        // A different display has its own lock, even in the same folder.
        kesto::SingleInstance elsewhere(folder.path(), QStringLiteral("wayland-1"));
        QCOMPARE(elsewhere.start(), kesto::SingleInstance::Start::First);
    }

    void theEndOfTheFirstLetsTheNextBeFirst()
    {
        QTemporaryDir folder;
        {
            // Destroying the first releases the lock.
            kesto::SingleInstance first(folder.path(), kDisplay);
            QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        }
        kesto::SingleInstance next(folder.path(), kDisplay);
        QCOMPARE(next.start(), kesto::SingleInstance::Start::First);
    }

    void aCrashedInstanceDoesNotBlock()
    {
        QTemporaryDir folder;
        QProcess crashed;
        // A helper program that takes the instance for this folder and display; the test reads
        // "first" from it before killing it.
        crashed.start(QStringLiteral(KESTO_CRASHED_INSTANCE), {folder.path(), kDisplay});
        QVERIFY(crashed.waitForReadyRead(30'000));
        QCOMPARE(crashed.readAll(), QByteArray("first\n"));
        // Killed outright, so the helper does no cleanup and its lock file stays behind.
        crashed.kill();
        QVERIFY(crashed.waitForFinished(30'000));

        Running next(folder.path());
        QCOMPARE(next.started, kesto::SingleInstance::Start::First);
        // And it answers the start after it.
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("main"))), QStringList());
        QCOMPARE(next.asked.size(), 1);
    }

    // A lock file that names no owner is judged by whether a process holds
    // it; whatever else stands at its place is cleared away.
    void whatStandsAtTheLocksPlace_data()
    {
        // What stands at the lock's path before the first instance starts.
        QTest::addColumn<QString>("what");
        QTest::newRow("an empty file") << QStringLiteral("empty");
        QTest::newRow("garbage") << QStringLiteral("garbage");
        QTest::newRow("a large file") << QStringLiteral("large");
        QTest::newRow("an empty folder") << QStringLiteral("folder");
        QTest::newRow("a folder with a file") << QStringLiteral("full folder");
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
        QTest::newRow("a symlink to a file of the user's") << QStringLiteral("symlink");
    }

    void whatStandsAtTheLocksPlace()
    {
        QFETCH(QString, what);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        // A file of the user's outside the folder; the symlink row points the lock's path at it.
        const QString usersFile = elsewhere.filePath(QStringLiteral("thesis.txt"));
        QVERIFY(writeFile(usersFile, "years of work\n"));
        const QString lock = kesto::SingleInstance(folder.path(), kDisplay).lockPath();
        const QByteArray path = QFile::encodeName(lock);
        // The last else is the symlink row.
        if (what == QLatin1String("empty"))
            QVERIFY(writeFile(lock, {}));
        else if (what == QLatin1String("garbage"))
            QVERIFY(writeFile(lock, "\x01\x02 not a lock\n"));
        else if (what == QLatin1String("large"))
            QVERIFY(writeFile(lock, QByteArray(64 * 1024, 'x')));
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(lock));
        else if (what == QLatin1String("full folder"))
            QVERIFY(QDir().mkdir(lock) && writeFile(lock + QStringLiteral("/x"), "x"));
        else if (what == QLatin1String("fifo"))
            QCOMPARE(mkfifo(path.constData(), 0600), 0);
        else
            QVERIFY(QFile::link(usersFile, lock));

        Running first(folder.path());
        QCOMPARE(first.started, kesto::SingleInstance::Start::First);
        // The entry is replaced by an own regular file, and a symlink is not written through: the
        // user's file below is unchanged.
        QCOMPARE(kesto::entryAt(lock), kesto::EntryKind::OwnRegularFile);
        QCOMPARE(readFile(usersFile), QByteArray("years of work\n"));
        // And the channel works.
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("main"))), QStringList());
    }

    // A live instance whose lock file became unreadable still holds it.
    void anUnreadableLockThatALiveProcessHoldsIsRespected()
    {
        QTemporaryDir folder;
        QProcess holder;
        // The same helper, kept alive so that it still holds the lock.
        holder.start(QStringLiteral(KESTO_CRASHED_INSTANCE), {folder.path(), kDisplay});
        QVERIFY(holder.waitForReadyRead(30'000));
        const QString lock = kesto::SingleInstance(folder.path(), kDisplay).lockPath();
        // Overwritten while held, so the lock file no longer names its owner.
        QVERIFY(writeFile(lock, "garbage"));

        kesto::SingleInstance second(folder.path(), kDisplay);
        // Refused because a live process holds the lock, whatever the file says.
        QCOMPARE(second.start(), kesto::SingleInstance::Start::AlreadyRunning);
        holder.kill();
        QVERIFY(holder.waitForFinished(30'000));
        kesto::SingleInstance third(folder.path(), kDisplay);
        // Once the holder is gone, the lock is free.
        QCOMPARE(third.start(), kesto::SingleInstance::Start::First);
    }

    // --- What the running program finds among the requests ----------------

    void aFifoAmongTheRequestsHangsNothing()
    {
        QTemporaryDir folder;
        // A FIFO placed under a request name before the first starts.
        const QString fifo = QDir(folder.path()).filePath(requestFileName(QStringLiteral("1-ab")));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        Running first(folder.path());
        // The real request behind it is still answered.
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("main"))), QStringList());
        QCOMPARE(first.asked.size(), 1);
        // The FIFO itself is removed.
        QCOMPARE(kesto::entryAt(fifo), kesto::EntryKind::Missing);
    }

    void aSymlinkedRequestIsNotFollowed()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString usersFile = elsewhere.filePath(QStringLiteral("notes.txt"));
        const QByteArray asIfARequest("kesto-orvelle-request 1\nshow=main\n");
        QVERIFY(writeFile(usersFile, asIfARequest));
        // A symlink under a request name that points at a file that reads like a valid request.
        QVERIFY(QFile::link(usersFile,
                            QDir(folder.path()).filePath(requestFileName(QStringLiteral("1-ab")))));
        Running first(folder.path());
        // Dealt with: it goes, unread.
        QTRY_COMPARE(
            kesto::entryAt(QDir(folder.path()).filePath(requestFileName(QStringLiteral("1-ab")))),
            kesto::EntryKind::Missing);
        QCOMPARE(first.asked.size(), 0);
        // The target is left as it was, and no reply is written for it.
        QCOMPARE(readFile(usersFile), asIfARequest);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.reply")}), QStringList());
    }

    void aRequestOfAnotherUserIsIgnored()
    {
        if (geteuid() != 0)
            QSKIP("making a file of another user's needs root");
        QTemporaryDir folder;
        Running first(folder.path());
        const QString request =
            QDir(folder.path()).filePath(requestFileName(QStringLiteral("1-ab")));
        // Written as `placeRequest` would, but handed to another owner before the rename; the
        // rename keeps that owner.
        QVERIFY(
            writeFile(request + QStringLiteral(".tmp"), "kesto-orvelle-request 1\nshow=main\n"));
        QCOMPARE(chown(QFile::encodeName(request + QStringLiteral(".tmp")).constData(),
                       kAnotherUser, kAnotherUser),
                 0);
        QVERIFY(QFile::rename(request + QStringLiteral(".tmp"), request));
        // Removed without being answered.
        QTRY_COMPARE(kesto::entryAt(request), kesto::EntryKind::Missing);
        QCOMPARE(first.asked.size(), 0);
    }

    void anEightGiBRequestIsNotRead()
    {
        QTemporaryDir folder;
        // An 8 GiB request under a valid name, placed before the first starts.
        const QString huge = QDir(folder.path()).filePath(requestFileName(QStringLiteral("1-ab")));
        {
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sparse: it takes no room on the disk.
            QVERIFY(file.resize(8LL * 1024 * 1024 * 1024));
        }
        // The peak so far, so that only what comes after counts.
        const long before = maxResidentKiB();
        Running first(folder.path());
        QCOMPARE(sendAndWait(folder.path(), showRequest(QStringLiteral("main"))), QStringList());
        QCOMPARE(first.asked.size(), 1);
        QCOMPARE(kesto::entryAt(huge), kesto::EntryKind::Missing);
        // Growth must stay under 64 * 1024 KiB, that is 64 MiB, so the file was never read in
        // whole.
        QVERIFY2(maxResidentKiB() - before < 64 * 1024,
                 qPrintable(QString::number(maxResidentKiB() - before)));
    }

    void aDamagedRequestIsAnsweredWithWhy()
    {
        QTemporaryDir folder;
        Running first(folder.path());
        kesto::SingleInstance later(folder.path(), kDisplay);
        // Only shows that the first holds the instance; this start sends nothing.
        QCOMPARE(later.start(), kesto::SingleInstance::Start::AlreadyRunning);
        // A request from a newer program, in a format this one cannot read.
        const QString request =
            QDir(folder.path()).filePath(requestFileName(QStringLiteral("7-cd")));
        // Written straight under its name, without the temporary file.
        QVERIFY(writeFile(request, "kesto-orvelle-request 9\nshow=main\n"));
        // The reply is named after the request's id, "7-cd", with ".reply".
        const QString reply =
            QDir(folder.path()).filePath(QStringLiteral("kesto-orvelle-_42.7-cd.reply"));
        QTRY_COMPARE(kesto::entryAt(reply), kesto::EntryKind::OwnRegularFile);
        QString problem;
        const auto answer = kesto::InstanceMessage::decode(kesto::InstanceMessage::Kind::Reply,
                                                           readFile(reply), &problem);
        QVERIFY(answer);
        QCOMPARE(answer->value(kesto::request::kStatus), kesto::request::kFailed);
        // The error names the version it could not read.
        QVERIFY(answer->value(kesto::request::kError).contains(QStringLiteral("version 9")));
        QCOMPARE(first.asked.size(), 0);
    }

    // --- The folder the instances meet in --------------------------------

    void theMeetingFolderIsPrivate_data()
    {
        // The kind of runtime folder set up, and whether the meeting folder is expected inside it
        // rather than under the cache folder.
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("a private runtime folder") << QStringLiteral("private") << true;
        QTest::newRow("no runtime folder") << QStringLiteral("unset") << false;
        QTest::newRow("a runtime folder others can enter") << QStringLiteral("open") << false;
        QTest::newRow("a runtime folder of another user") << QStringLiteral("foreign") << false;
        QTest::newRow("a symlink to a private folder") << QStringLiteral("symlink") << false;
        QTest::newRow("a relative path") << QStringLiteral("relative") << false;
    }

    void theMeetingFolderIsPrivate()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        if (runtime == QLatin1String("foreign") && geteuid() != 0)
            QSKIP("making a folder of another user's needs root");
        QTemporaryDir top;
        const QString runtimeFolder = top.filePath(QStringLiteral("runtime"));
        const QString cache = top.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkdir(runtimeFolder));
        const QByteArray runtimePath = QFile::encodeName(runtimeFolder);
        // Only the "open" row lets others enter the runtime folder.
        QCOMPARE(chmod(runtimePath.constData(), runtime == QLatin1String("open") ? 0755 : 0700), 0);
        if (runtime == QLatin1String("foreign"))
            QCOMPARE(chown(runtimePath.constData(), kAnotherUser, kAnotherUser), 0);
        QString given = runtimeFolder;
        if (runtime == QLatin1String("symlink")) {
            given = top.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(runtimeFolder, given));
        } else if (runtime == QLatin1String("relative")) {
            given = QStringLiteral("runtime");
        }
        // Saved first, and put back right after the call below and before any check, so a failed
        // check does not leave them changed.
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        if (runtime == QLatin1String("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

        QString problem;
        // Called with the variables set up for this row.
        const QString folder = kesto::userInstanceFolder(&problem);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("XDG_CACHE_HOME", oldCache);

        QVERIFY2(!folder.isEmpty(), qPrintable(problem));
        // The "/" keeps a sibling folder whose name merely starts the same from counting as
        // inside.
        QCOMPARE(folder.startsWith(runtimeFolder + QLatin1Char('/')), inRuntime);
        if (!inRuntime)
            QVERIFY(folder.startsWith(cache + QStringLiteral("/kesto-orvelle-")));
        struct stat info
        {};
        // lstat does not follow a symlink, so what is checked is the folder entry itself: a real
        // folder, mode 0700, owned by the test's user.
        QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(info.st_uid, geteuid());
    }

    void aCacheFolderOthersCanWriteIsNotUsed()
    {
        QTemporaryDir top;
        const QString cache = top.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkdir(cache));
        // Writable by everyone, with the sticky bit.
        QCOMPARE(chmod(QFile::encodeName(cache).constData(), 01777), 0);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        // With no runtime folder, the cache folder is the only place left.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        QString problem;
        const QString folder = kesto::userInstanceFolder(&problem);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("XDG_CACHE_HOME", oldCache);
        // No folder at all, with the reason in the problem.
        QCOMPARE(folder, QString());
        QVERIFY2(problem.contains(QStringLiteral("can be written by other users")),
                 qPrintable(problem));
    }

    void aMeetingFolderTakenByAnotherUserIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("making a folder of another user's needs root");
        QTemporaryDir top;
        const QString taken = top.filePath(QStringLiteral("kesto-orvelle"));
        QVERIFY(QDir().mkdir(taken));
        QCOMPARE(chown(QFile::encodeName(taken).constData(), kAnotherUser, kAnotherUser), 0);
        QString problem;
        // Refused, with the reason in the problem.
        QVERIFY(!kesto::makePrivateFolder(taken, &problem));
        QVERIFY(problem.contains(QStringLiteral("belongs to another user")));
        // And an instance given it starts alone instead of trusting it.
        kesto::SingleInstance instance(taken, kDisplay);
        // Given the refused folder anyway, it reports itself first and writes nothing there.
        QCOMPARE(instance.start(), kesto::SingleInstance::Start::First);
        QCOMPARE(QDir(taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // --- The program itself -----------------------------------------------

    // Started while another instance runs, it opens no window, passes its
    // request and exits 0 once it is answered.
    void theProgramStartedAgainPassesItsRequest_data()
    {
        // Options given to the program, the show value expected, and the one other key and value
        // expected.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("key"); // the value a request passes besides show, if any
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringList() << QStringLiteral("main") << QString() << QString();
        QTest::newRow("--history") << QStringList{QStringLiteral("--history")}
                                   << QStringLiteral("history") << QString() << QString();
        QTest::newRow("--clean-below 20")
            << QStringList{QStringLiteral("--clean-below"), QStringLiteral("20")}
            << QStringLiteral("nothing") << QStringLiteral("clean-below") << QStringLiteral("20");
        QTest::newRow("--clean-every 30")
            << QStringList{QStringLiteral("--clean-every"), QStringLiteral("30")}
            << QStringLiteral("nothing") << QStringLiteral("clean-every") << QStringLiteral("30");
        // The key combination arrives written as "Ctrl+Alt+M".
        QTest::newRow("--hotkey ctrl+alt+m")
            << QStringList{QStringLiteral("--hotkey"), QStringLiteral("ctrl+alt+m")}
            << QStringLiteral("nothing") << QStringLiteral("hotkey")
            << QStringLiteral("Ctrl+Alt+M");
        // An empty hotkey still passes the key, with an empty value.
        QTest::newRow("--hotkey ''")
            << QStringList{QStringLiteral("--hotkey"), QString()} << QStringLiteral("nothing")
            << QStringLiteral("hotkey") << QString();
        // A start at login finds the program running: nothing to show.
        QTest::newRow("--hidden") << QStringList{QStringLiteral("--hidden")}
                                  << QStringLiteral("nothing") << QString() << QString();
    }

    void theProgramStartedAgainPassesItsRequest()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, show);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir runtime;
        QTemporaryDir config;
        // Matches kDisplay, so the program, given it as DISPLAY, meets the Running below.
        const QString display = QStringLiteral(":42");
        QString problem;
        // Created first, because Running is handed this folder and creates nothing in it.
        QVERIFY(kesto::makePrivateFolder(meetingFolder(runtime), &problem));
        Running first(meetingFolder(runtime));
        QCOMPARE(first.started, kesto::SingleInstance::Start::First);

        const ProgramRun run = runProgram(runtime.path(), display, options, config.path());
        // The later start writes nothing to standard error.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QCOMPARE(first.asked.size(), 1);
        QCOMPARE(first.asked[0].value(kesto::request::kShow), show);
        if (!key.isEmpty()) {
            QVERIFY(first.asked[0].has(key));
            QCOMPARE(first.asked[0].value(key), value);
        }
        // Exactly show plus the one key of the row, and nothing else.
        QCOMPARE(first.asked[0].fields().size(), key.isEmpty() ? 1 : 2);
        // Nothing was stored by the later start: it never loaded a window.
        QVERIFY(QDir(config.path()).isEmpty());
    }

    void theProgramSaysWhenTheRunningOneDoesNotAnswer()
    {
        QTemporaryDir runtime;
        QTemporaryDir config;
        QString problem;
        QVERIFY(kesto::makePrivateFolder(meetingFolder(runtime), &problem));
        // Never given an answerer, so no request is answered.
        kesto::SingleInstance first(meetingFolder(runtime), kDisplay);
        QCOMPARE(first.start(), kesto::SingleInstance::Start::First);
        const ProgramRun run = runProgram(runtime.path(), kDisplay, {}, config.path());
        // Exit code 1 and a single line on standard error.
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QByteArray("kesto-orvelle: already running, but it did not answer "
                                     "within 5 seconds\n"));
    }

    // Closed, the program stores what it holds and ends. A start meanwhile
    // must not hand its request to it (the program would never answer, or
    // answer and go, and the start would leave with no window); it waits
    // for the program to go and opens the window itself. Here the program
    // is held in its end by the settings lock that another program holds
    // while it writes, for up to 2 s; and, so that the start meets it there
    // however slowly it comes up, stopped from the moment it says that it
    // ends until the start has read so.
    void aStartWhileTheProgramEndsOpensTheWindow()
    {
        // Everything this test starts runs in this Desktop's folders.
        const Desktop desktop;
        const auto ending = desktop.start();
        QVERIFY(ending->waitForStarted(30'000));
        // Waits until the lock names the program's own process.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.lockHolder(), ending->processId(), 30'000);
        // It answers: its windows are up.
        QCOMPARE(sendAndWait(desktop.folder(), showRequest(QStringLiteral("nothing"))),
                 QStringList());

        // Held by the test, which keeps the program in its end while it stores its settings.
        QLockFile settingsLock(desktop.settingsFile() + QStringLiteral(".lock"));
        QVERIFY(settingsLock.tryLock(0));
        // Asks the program to end.
        ending->terminate();
        const QString endingFile = kesto::SingleInstance(desktop.folder(), kDisplay).endingPath();
        // The ending file appears once the program has begun to end.
        QTRY_COMPARE_WITH_TIMEOUT(kesto::entryAt(endingFile), kesto::EntryKind::OwnRegularFile,
                                  30'000);
        // Frozen there, so it cannot finish before the next start has seen it.
        QCOMPARE(::kill(static_cast<pid_t>(ending->processId()), SIGSTOP), 0);
        // Watches from now on; opens made before are not counted.
        FileOpens endingRead(endingFile);
        // Checked again after the watch is set, so the watch is on the ending file itself.
        QCOMPARE(kesto::entryAt(endingFile), kesto::EntryKind::OwnRegularFile);
        const auto next = desktop.start();
        QVERIFY(next->waitForStarted(30'000));
        // Opened, presumably by the next start reading it.
        QVERIFY(endingRead.wait(30'000));
        // Let go; it finishes its end.
        QCOMPARE(::kill(static_cast<pid_t>(ending->processId()), SIGCONT), 0);
        // Taken now, while the next start is running and its id can still be read.
        const qint64 nextProcess = next->processId();
        QVERIFY(ending->waitForFinished(30'000));
        QCOMPARE(ending->exitCode(), 0);
        // Given up only after the ending program has finished.
        settingsLock.unlock();

        // The next start holds the lock and answers, its window open.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.lockHolder(), nextProcess, 30'000);
        // Still running; if not, its standard error shows why.
        QVERIFY2(next->state() == QProcess::Running, next->readAllStandardError().constData());
        QCOMPARE(sendAndWait(desktop.folder(), showRequest(QStringLiteral("nothing"))),
                 QStringList());
        next->terminate();
        QVERIFY(next->waitForFinished(30'000));
        QCOMPARE(next->exitCode(), 0);
        // It had nothing to say of the program before it (the toolkit's
        // own offscreen notes aside).
        const QByteArray said = next->readAllStandardError();
        QVERIFY2(!said.contains("kesto-orvelle:"), said.constData());
        // Nothing of either is left but the lock file the last one removed.
        QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files | QDir::System), QStringList());
    }

    // --- What the running program does for each request ------------------

    void aPlainStartRestoresTheMinimisedMainWindow()
    {
        fakes::ProgramFixture fixture;
        // A program run in this process; requests go to `answerRequest` directly, with no channel.
        auto& program = fixture.start();
        ui::frmMain* main = program.loadedMainWindow();
        // Minimised first, so that showing it has something to undo.
        main->showMinimized();
        const auto reply = kesto::answerRequest(program, showRequest(QStringLiteral("main")));
        QCOMPARE(kesto::problemsIn(reply), QStringList());
        QVERIFY(!main->isMinimized());
        QVERIFY(main->isVisible());
        // A plain start does not load the settings window.
        QCOMPARE(program.loadedSettingsWindow(), nullptr);
    }

    void aPlainStartFindsTheSettingsWindow()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        program.switchToSettings(*program.loadedMainWindow());
        // Runs the deletions that were put off, so that a main window deleted later is gone before
        // the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::frmSetClean* settingsWindow = program.loadedSettingsWindow();
        QVERIFY(settingsWindow);
        settingsWindow->showMinimized();

        kesto::answerRequest(program, showRequest(QStringLiteral("main")));
        QVERIFY(!settingsWindow->isMinimized());
        QVERIFY(settingsWindow->isVisible());
        // The main window is not brought back by it.
        QCOMPARE(program.loadedMainWindow(), nullptr);
    }

    void historyOpensTheHistoryWindow()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        // The history window does not exist until something asks for it.
        QCOMPARE(program.memoryMonitor().historyWindow(), nullptr);
        const auto reply = kesto::answerRequest(program, showRequest(QStringLiteral("history")));
        QCOMPARE(kesto::problemsIn(reply), QStringList());
        QVERIFY(program.memoryMonitor().historyWindow());
        QVERIFY(program.memoryMonitor().historyWindow()->isVisible());
    }

    void cleanBelowAppliesAtOnceAndShowsInTheMenu()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        kesto::InstanceMessage request = showRequest(QStringLiteral("nothing"));
        request.set(kesto::request::kCleanBelow, QStringLiteral("25"));
        const auto reply = kesto::answerRequest(program, request);
        QCOMPARE(kesto::problemsIn(reply), QStringList());
        // Used at once, stored as "CleanBelow", and checked in the tray menu.
        QCOMPARE(program.memoryMonitor().cleanBelow(), 25);
        QCOMPARE(fixture.store().get(QStringLiteral("CleanBelow")), QStringLiteral("25"));
        QString checked;
        // Keeps the text of the last checked item; the comparison expects it to be "25 %".
        for (QAction* item : program.memoryMonitor().tray().cleanBelowMenu()->actions())
            if (item->isChecked())
                checked = item->text();
        QCOMPARE(checked, QStringLiteral("25 %"));
    }

    void cleanEveryAndHotkeyApplyAtOnce()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        kesto::InstanceMessage request = showRequest(QStringLiteral("nothing"));
        request.set(kesto::request::kCleanEvery, QStringLiteral("30"));
        request.set(kesto::request::kHotkey, QStringLiteral("Ctrl+Alt+M"));
        // The problems are kept until the hotkey is checked below.
        const QStringList problems = kesto::problemsIn(kesto::answerRequest(program, request));
        auto& monitor = program.memoryMonitor();
        // Used at once, stored as "CleanEvery", and checked in the tray menu as "30 Minutes".
        QCOMPARE(monitor.cleanEvery(), 30);
        QCOMPARE(fixture.store().get(QStringLiteral("CleanEvery")), QStringLiteral("30"));
        QString checked;
        for (QAction* item : monitor.tray().cleanEveryMenu()->actions())
            if (item->isChecked())
                checked = item->text();
        QCOMPARE(checked, QStringLiteral("30 Minutes"));
        // The key is stored, but this display gives programs none: the later
        // start is told why.
        QCOMPARE(fixture.store().get(QStringLiteral("Hotkey")), QStringLiteral("Ctrl+Alt+M"));
        QCOMPARE(problems, QStringList{QStringLiteral("the running program: the display "
                                                      "(offscreen) gives programs no system-wide "
                                                      "keys")});
    }

    void aValueThatCannotBeStoredIsReported()
    {
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        // The settings file cannot be written where a folder stands.
        QFile::remove(fixture.settingsFile());
        // A folder where the settings file was, so storing fails.
        QVERIFY(QDir().mkdir(fixture.settingsFile()));
        kesto::InstanceMessage request = showRequest(QStringLiteral("nothing"));
        request.set(kesto::request::kCleanBelow, QStringLiteral("20"));
        const QStringList problems = kesto::problemsIn(kesto::answerRequest(program, request));
        // One problem, for the value that could not be stored.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(QStringLiteral("could not be stored")),
                 qPrintable(problems[0]));
        // It is used for this run all the same.
        QCOMPARE(program.memoryMonitor().cleanBelow(), 20);
    }

    void badValuesAndUnknownKeysAreAnswered_data()
    {
        // The one key sent, its value, and a text the single problem must contain.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem");
        // A whole number can still be refused; the problem then names the key.
        QTest::newRow("clean-below 95") << QStringLiteral("clean-below") << QStringLiteral("95")
                                        << QStringLiteral("clean-below wants a whole number");
        QTest::newRow("clean-below lots") << QStringLiteral("clean-below") << QStringLiteral("lots")
                                          << QStringLiteral("clean-below wants a whole number");
        QTest::newRow("show settings") << QStringLiteral("show") << QStringLiteral("settings")
                                       << QStringLiteral("show wants main, history or nothing");
        QTest::newRow("clean-every 1441")
            << QStringLiteral("clean-every") << QStringLiteral("1441")
            << QStringLiteral("clean-every wants a whole number of minutes from 0 to 1440");
        QTest::newRow("hotkey M") << QStringLiteral("hotkey") << QStringLiteral("M")
                                  << QStringLiteral("hotkey wants a key combination");
        // A key this program does not know.
        QTest::newRow("a key from a newer program")
            << QStringLiteral("clean-now") << QStringLiteral("1")
            << QStringLiteral("does not know 'clean-now'");
    }

    void badValuesAndUnknownKeysAreAnswered()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        fakes::ProgramFixture fixture;
        auto& program = fixture.start();
        // Carries only the row's key, with no show.
        kesto::InstanceMessage request(kesto::InstanceMessage::Kind::Request);
        request.set(key, value);
        const QStringList problems = kesto::problemsIn(kesto::answerRequest(program, request));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(problem), qPrintable(problems[0]));
        // Still 0 after every row, so nothing in a refused request was applied.
        QCOMPARE(program.memoryMonitor().cleanBelow(), 0);
    }
};

// Creates the application and runs each test slot.
QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
