// Linked into every Windows test. Wine does not hand QT_* variables of the
// environment on to Windows programs, so the tests set what they need
// before the toolkit starts: no desktop, test output on standard error
// (instead of the debugger's channel) where the test runner sees it, and
// fonts for the offscreen platform, which reads font files from one folder:
// KESTO_TEST_FONT_DIR where the build names one, else Windows' own.

#include <QByteArray>
#include <QString>

namespace {

const bool environmentSet = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qputenv("QT_FORCE_STDERR_LOGGING", QByteArrayLiteral("1"));
    QString fonts = qEnvironmentVariable("KESTO_TEST_FONT_DIR");
    if (fonts.isEmpty())
        fonts = qEnvironmentVariable("WINDIR") + QStringLiteral("\\Fonts");
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", fonts.toLocal8Bit());
    return true;
}();

} // namespace
