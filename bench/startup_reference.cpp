// startup_reference [--text]: the least a Qt Widgets program does to show a
// window, the yardstick startup_bench measures the program against. With
// --text the window shows one line of text, so that it also pays for what
// every window with words in it pays once: the font configuration and a
// font.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (QApplication::arguments().contains(QStringLiteral("--text")))
        window = std::make_unique<QLabel>(QStringLiteral("Ready to clean."));
    else
        window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Reference"));
    window->resize(247, 154);
    window->show();
    return app.exec();
}
