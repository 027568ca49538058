#pragma once

// A desktop font of another point size for the rest of a test: the
// application's font is set, and put back when the test's scope ends
// (after the windows the test made in that scope are gone).

#include <QApplication>
#include <QFont>

namespace fakes {

class DesktopFont
{
public:
    explicit DesktopFont(double pointSize) : usual_(QApplication::font())
    {
        QFont desktop = usual_;
        desktop.setPointSizeF(pointSize);
        QApplication::setFont(desktop);
    }
    ~DesktopFont() { QApplication::setFont(usual_); }

    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont usual_;
};

} // namespace fakes
