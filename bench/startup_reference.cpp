// startup_reference: the least a Qt Widgets program does to show a window,
// the yardstick startup_bench measures the program against.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Reference"));
    window.resize(247, 154);
    window.show();
    return app.exec();
}
