/*
 * Shows a modal OK box with its icon taken from the style's bits, and records every request so
 * tests can read it back; an answer queued beforehand is returned instead of showing the box.
 */
#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {
namespace {

constexpr int kOk = 1;

std::optional<int> nextAnswer;
std::optional<MessageBox::Shown> lastBox;

QMessageBox::Icon iconFor(int style)
{
    // Only these bits choose the icon: style 36 (32|4) masks to 32, a question, while 80 (64|16)
    // masks to 80 and gets no icon.
    switch (style & 0x70) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBox::show(QWidget* parent, const QString& prompt, int style, const QString& title,
                     const QString& accessibleDescription)
{
    // Recorded before the queued answer is checked, so a box answered by a test still counts as
    // shown.
    lastBox = Shown{prompt, style, title, accessibleDescription};
    // The exchange clears the queued answer, so it answers one box only.
    if (const auto answer = std::exchange(nextAnswer, std::nullopt))
        return *answer;
    QMessageBox box(iconFor(style), title, prompt, QMessageBox::Ok, parent);
    if (!accessibleDescription.isEmpty()) {
        box.setAccessibleDescription(accessibleDescription);
        box.button(QMessageBox::Ok)->setAccessibleDescription(accessibleDescription);
    }
    box.exec();
    return kOk;
}

void MessageBox::setNextAnswer(int answer)
{
    nextAnswer = answer;
}

std::optional<MessageBox::Shown> MessageBox::lastShown()
{
    return lastBox;
}

void MessageBox::forgetLastShown()
{
    lastBox.reset();
}

} // namespace ui
