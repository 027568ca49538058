#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An ordinary user's ids, for a run that must meet file permissions as a
// user does: root reads every file whatever its mode.
constexpr uid_t kNobody = 65534;

QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands `path` and everything below it to `user`.
bool giveTo(const QString& path, uid_t user)
{
    if (::chown(QFile::encodeName(path).constData(), user, user) != 0)
        return false;
    if (!QFileInfo(path).isDir())
        return true;
    const auto entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return std::all_of(entries.begin(), entries.end(), [&](const QString& entry) {
        return giveTo(path + QLatin1Char('/') + entry, user);
    });
}

// The program has set its own handler for SIGTERM, so asked to end it
// stores what it holds: it is running, not starting.
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

} // namespace

// The real program with something other than a readable settings file
// where its settings live: it must not hang, must say what is wrong, and
// must go on with default settings, storing nothing over what is there.
// And on a fresh account, with no settings folder at all, it makes one.
class TestSettingsPath : public QObject
{
    Q_OBJECT

    // Long enough for a loaded machine, far shorter than a hang.
    static constexpr int kLimitMs = 20'000;

    static void addHowRows(const char* what)
    {
        QTest::addColumn<bool>("window"); // the program with its window, else --clean-below
        QTest::addRow("%s, --clean-below", what) << false;
        QTest::addRow("%s, window", what) << true;
    }

    // Runs the program as asked until it has ended: with its window, until
    // `until` holds and it is ready to end, then asked to end. Its standard
    // error.
    static QByteArray run(QProcess& program, bool window,
                          const std::function<bool(const QByteArray&)>& until)
    {
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(KESTO_PROGRAM),
                      window ? QStringList()
                             : QStringList{QStringLiteral("--clean-below"), QStringLiteral("20")});
        if (!program.waitForStarted(kLimitMs))
            return {};
        QByteArray errors;
        if (window) {
            QDeadlineTimer deadline(kLimitMs);
            while (!(until(errors) && catchesTermination(program.processId())) &&
                   program.state() == QProcess::Running && !deadline.hasExpired()) {
                program.waitForReadyRead(100);
                errors += program.readAllStandardError();
            }
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        }
        if (!program.waitForFinished(kLimitMs))
            program.kill();
        return errors + program.readAllStandardError();
    }

private slots:
    void somethingElseAtTheSettingsPath_data()
    {
        QTest::addColumn<QString>("blocked"); // the path made into something else
        QTest::addColumn<bool>("fifo");       // a FIFO, else a folder
        QTest::addColumn<QString>("said");    // on standard error
        QTest::addColumn<bool>("window");     // the program with its window, else --clean-below
        for (const bool window : {false, true}) {
            const char* how = window ? "window" : "--clean-below";
            QTest::addRow("FIFO, %s", how) << QStringLiteral("Kesto Soft.conf") << true
                                           << QStringLiteral("is not a regular file") << window;
            QTest::addRow("folder, %s", how) << QStringLiteral("Kesto Soft.conf") << false
                                             << QStringLiteral("is not a regular file") << window;
            QTest::addRow("folder at the lock, %s", how)
                << QStringLiteral("Kesto Soft.conf.lock") << false
                << QStringLiteral("could not be saved to .*Kesto Soft.conf: its lock .* could "
                                  "not be taken within 2 s")
                << window;
        }
    }

    void somethingElseAtTheSettingsPath()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, fifo);
        QFETCH(QString, said);
        QFETCH(bool, window);

        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
        const QString path = config + QLatin1Char('/') + blocked;
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));

        QProcess program;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(KESTO_PROGRAM),
                      window ? QStringList()
                             : QStringList{QStringLiteral("--clean-below"), QStringLiteral("5")});
        QVERIFY(program.waitForStarted(kLimitMs));

        const QRegularExpression message(QStringLiteral("^kesto-orvelle: .*") + said,
                                         QRegularExpression::MultilineOption);
        QByteArray errors;
        if (window) {
            // The window goes on after saying it: a later start is answered
            // only from its running event loop. Asked to end, it ends.
            QDeadlineTimer deadline(kLimitMs);
            while (!message.match(QString::fromLocal8Bit(errors)).hasMatch() &&
                   program.state() == QProcess::Running && !deadline.hasExpired()) {
                program.waitForReadyRead(200);
                errors += program.readAllStandardError();
            }
            QProcess later;
            later.setProcessEnvironment(environment);
            later.start(QStringLiteral(KESTO_PROGRAM), QStringList());
            QVERIFY(later.waitForFinished(kLimitMs));
            QVERIFY2(later.exitCode() == 0, later.readAllStandardError().constData());
            QCOMPARE(program.state(), QProcess::Running);
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        }
        const bool ended = program.waitForFinished(kLimitMs);
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the program hung");
        errors += program.readAllStandardError();
        QVERIFY2(message.match(QString::fromLocal8Bit(errors)).hasMatch(), errors.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The share could not be stored: a failure, not a success.
        QCOMPARE(program.exitCode(), window ? 0 : 1);

        // What was there is still there, and nothing was stored over it.
        const QFileInfo left(path);
        QVERIFY(fifo ? !left.isFile() && !left.isDir() && left.exists() : left.isDir());
        if (blocked.endsWith(QStringLiteral(".lock")))
            QVERIFY(!QFileInfo::exists(config + QStringLiteral("/Kesto Soft.conf")));
    }

    // A fresh account: a home with no folders in it, no XDG_CONFIG_HOME.
    // The settings folder is made, and the values are stored.
    void aFreshAccountStoresItsSettings_data() { addHowRows("empty home"); }

    void aFreshAccountStoresItsSettings()
    {
        QFETCH(bool, window);
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral(".config/Kesto Soft.conf"));
        QProcess program;
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);

        // The window stores its defaults as it opens; it is ended once they
        // are there and stores its place as it ends.
        const QByteArray errors = run(program, window, [&](const QByteArray&) {
            return readFile(file).contains("CleanEvery=");
        });
        QVERIFY2(!errors.contains("could not be saved"), errors.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray stored = readFile(file);
        QVERIFY2(stored.contains("[Orvelle]"), stored.constData());
        if (window) {
            for (const char* key : {"Height=", "Left=", "Top=", "Width=", "TipsTime=8000",
                                    "Active=0", "PassesZero=1", "CleanBelow=0"})
                QVERIFY2(stored.contains(key), key);
        } else {
            QVERIFY2(stored.contains("CleanBelow=20"), stored.constData());
        }
    }

    // A settings file that cannot be read (mode 000) is said to be so, and
    // is never replaced, at start or at exit. Root reads it all the same,
    // so as root the program runs as an ordinary user.
    void anUnreadableFileIsSaidAndKept_data() { addHowRows("mode 000"); }

    void anUnreadableFileIsSaidAndKept()
    {
        QFETCH(bool, window);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
        const QString file = config + QStringLiteral("/Kesto Soft.conf");
        const QByteArray stored("[Orvelle]\nActive=1\nPasses=4\nCleanBelow=30\n");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(stored), stored.size());
        }
        QVERIFY(QFile::setPermissions(file, {}));
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess program;
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            QVERIFY(giveTo(home.path(), kNobody));
            program.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                    ::setuid(kNobody) != 0)
                    ::_exit(127);
            });
        }
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);

        const QRegularExpression said(
            QStringLiteral("^kesto-orvelle: the settings file .*Kesto Soft.conf could not be "
                           "read \\(.*\\); it is left alone"),
            QRegularExpression::MultilineOption);
        const QByteArray errors = run(program, window, [&](const QByteArray& sofar) {
            return said.match(QString::fromLocal8Bit(sofar)).hasMatch();
        });
        QVERIFY2(said.match(QString::fromLocal8Bit(errors)).hasMatch(), errors.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The share could not be stored: a failure, not a success.
        QCOMPARE(program.exitCode(), window ? 0 : 1);

        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0u);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        if (asRoot)
            QVERIFY(giveTo(home.path(), ::geteuid()));
        QCOMPARE(readFile(file), stored);
        QCOMPARE(QDir(config).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Kesto Soft.conf")});
    }
};

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settings_path.moc"
