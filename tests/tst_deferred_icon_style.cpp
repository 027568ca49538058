// The style the program puts in place at start: the desktop's own style,
// whose menu bars no longer load every image plugin installed.

#include "ui/deferred_icon_style.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

// Whether any image plugin is loaded into this process (Linux).
bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage overflowIconOf(const QStyle& style)
{
    return style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage();
}

} // namespace

class TestDeferredIconStyle : public QObject
{
    Q_OBJECT

private:
    QString chosenStyle_;

private slots:
    void initTestCase()
    {
        chosenStyle_ = QApplication::style()->name();
        ui::deferOverflowIcons();
    }

    void theChosenStyleStays()
    {
        const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), chosenStyle_);
    }

    void aMenuBarLoadsNoImagePlugin()
    {
        if (!QFile::exists(QStringLiteral("/proc/self/maps")))
            QSKIP("needs the process's memory map (Linux)");
        QVERIFY2(!imagePluginLoaded(), "an image plugin was loaded before the test");
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!imagePluginLoaded());
    }

    // Menus that do not fit the window still get the style's own button.
    void theOverflowButtonShowsTheStylesIcon()
    {
        QMainWindow window;
        for (const char* title : {"File", "Menu", "Settings", "Help", "More", "Last"})
            window.menuBar()->addMenu(QString::fromLatin1(title));
        window.setFixedWidth(80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* overflow = window.menuBar()->findChild<QToolButton*>();
        QVERIFY(overflow);
        QTRY_VERIFY(overflow->isVisible());

        const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        const QImage expected = overflowIconOf(*style->baseStyle());
        QVERIFY(!expected.isNull());
        QCOMPARE(overflow->icon().pixmap(16).toImage(), expected);
    }
};

QTEST_MAIN(TestDeferredIconStyle)
#include "tst_deferred_icon_style.moc"
