#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace ui {

// The modal message box: `style` takes the icon from its bits as Windows
// does (16 critical stop, 32 question, 48 exclamation, 64 information) and
// always offers an OK button. Returns 1, the OK answer.
class MessageBox
{
public:
    struct Shown
    {
        QString prompt;
        int style = 0;
        QString title;
        QString accessibleDescription;
    };

    // `accessibleDescription`, where given, is what a screen reader hears
    // beside the prompt (on the box and its button), unseen.
    static int show(QWidget* parent, const QString& prompt, int style, const QString& title,
                    const QString& accessibleDescription = {});

    // Tests: the next box is answered with `answer` instead of being shown.
    static void setNextAnswer(int answer);
    // The last box asked for, answered or shown.
    static std::optional<Shown> lastShown();
    static void forgetLastShown();
};

} // namespace ui
