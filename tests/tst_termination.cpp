#include <QProcess>
#include <QTest>

#include <csignal>

// The program asked to end by the system: the first request unloads it, a
// second one ends it even while that unload hangs.
class TestTermination : public QObject
{
    Q_OBJECT

private slots:
    void secondRequestEndsAHungUnload_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM twice") << SIGTERM << SIGTERM;
        QTest::newRow("SIGINT, then SIGTERM") << SIGINT << SIGTERM;
        QTest::newRow("SIGHUP, then SIGINT") << SIGHUP << SIGINT;
    }

    void secondRequestEndsAHungUnload()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QProcess program;
        program.start(QStringLiteral(KESTO_HUNG_UNLOAD), {});
        QVERIFY(program.waitForReadyRead(30'000));
        QCOMPARE(program.readLine().trimmed(), QByteArray("ready"));

        ::kill(static_cast<pid_t>(program.processId()), first);
        QVERIFY(program.waitForReadyRead(30'000));
        QCOMPARE(program.readLine().trimmed(), QByteArray("unloading"));
        // The first request alone leaves the unload running.
        QVERIFY(!program.waitForFinished(300));

        ::kill(static_cast<pid_t>(program.processId()), second);
        const bool ended = program.waitForFinished(10'000);
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the second request did not end the program");
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), second);
    }
};

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
