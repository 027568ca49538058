#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

// The real program with something other than a settings file where its
// settings live: it must not hang, must say what is wrong, and must go on
// with default settings, storing nothing over what is there.
class TestSettingsPath : public QObject
{
    Q_OBJECT

    // Long enough for a loaded machine, far shorter than a hang.
    static constexpr int kLimitMs = 20'000;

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
            // The window goes on after saying it; asked to end, it ends.
            QDeadlineTimer deadline(kLimitMs);
            while (!message.match(QString::fromLocal8Bit(errors)).hasMatch() &&
                   program.state() == QProcess::Running && !deadline.hasExpired()) {
                program.waitForReadyRead(200);
                errors += program.readAllStandardError();
            }
            QTest::qWait(500);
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
};

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settings_path.moc"
