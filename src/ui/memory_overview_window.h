#pragma once

#include "memory/modCleanUp.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace kesto {

// A plain window with the two memory figures and a clean button.
class MemoryOverviewWindow : public QWidget
{
    Q_OBJECT

public:
    MemoryOverviewWindow(MemoryProbe& probe, MemoryClaim& claim, EventPump& pump,
                         QWidget* parent = nullptr);

    void showMemoryStatus();
    void clean();

private:
    MemoryProbe& probe_;
    MemoryClaim& claim_;
    EventPump& pump_;
    QLabel total_;
    QLabel available_;
    QLabel status_;
    QPushButton cleanButton_;
    QTimer timer_;
};

} // namespace kesto
