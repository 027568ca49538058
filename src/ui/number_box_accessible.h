#pragma once

class QLineEdit;

namespace ui {

// Marks a text box that only shows a number picked from its list, so that a
// screen reader finds it as it is: read-only text whose value is the
// number, with an action that opens the list (as Alt+Down does).
void markAsNumberBox(QLineEdit* box);

} // namespace ui
