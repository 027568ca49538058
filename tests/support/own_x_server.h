#pragma once

// A virtual X server of the test's own, on a display number it picks
// itself (-displayfd), so it never takes one another program uses.

#include <QProcess>
#include <QString>

namespace support {

class OwnXServer
{
public:
    OwnXServer()
    {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start();
        if (!server_.waitForStarted(5000)) {
            why_ = QStringLiteral("Xvfb could not be started (package xvfb)");
            return;
        }
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty())
            why_ = QStringLiteral("Xvfb started but named no display");
        else
            display_ = QLatin1Char(':') + QString::fromLatin1(number);
    }

    ~OwnXServer()
    {
        server_.terminate();
        server_.waitForFinished(5000);
    }

    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N", or empty with the reason in whyNot().
    QString display() const { return display_; }
    QString whyNot() const { return why_; }
    // The server may die under a test; what follows must not run on
    // another display.
    bool alive() const { return server_.state() == QProcess::Running; }

private:
    QProcess server_;
    QString display_;
    QString why_;
};

} // namespace support
