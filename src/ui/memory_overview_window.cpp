/*
 * Shows total and available memory, refreshed each second by a timer from the probe, beside a
 * button that runs one clean through modCleanUp with the same probe, claim and pump. The clean
 * runs on the calling thread, so the wait text and the disabled button are pumped out first;
 * afterwards the released amount and fresh figures replace them.
 */
#include "ui/memory_overview_window.h"

#include "memory/display_figures.h"

#include <QFormLayout>

namespace kesto {

MemoryOverviewWindow::MemoryOverviewWindow(MemoryProbe& probe, MemoryClaim& claim, EventPump& pump,
                                           QWidget* parent)
    : QWidget(parent), probe_(probe), claim_(claim), pump_(pump)
{
    setWindowTitle(QStringLiteral("Kesto Orvelle"));
    cleanButton_.setText(QStringLiteral("Clean System Memory"));
    status_.setText(QStringLiteral("Ready to clean."));
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Total System Memory"), &total_);
    layout->addRow(QStringLiteral("Available System Memory"), &available_);
    layout->addRow(&status_);
    layout->addRow(&cleanButton_);
    connect(&cleanButton_, &QPushButton::clicked, this, &MemoryOverviewWindow::clean);
    connect(&timer_, &QTimer::timeout, this, &MemoryOverviewWindow::showMemoryStatus);
    timer_.start(1000);
}

void MemoryOverviewWindow::showMemoryStatus()
{
    // A query that fails leaves the labels showing the last figures.
    if (const auto memory = probe_.query()) {
        const auto figures = DisplayFigures(*memory);
        total_.setText(figures.total);
        available_.setText(figures.available);
    }
}

void MemoryOverviewWindow::clean()
{
    status_.setText(QStringLiteral("Please Wait..."));
    cleanButton_.setEnabled(false);
    pump_.pumpEvents();
    // A clean that reports no amount is shown as 0 MB released.
    const qint32 released = modCleanUp::CleanMemory({probe_, claim_, pump_}).value_or(0);
    status_.setText(QString::number(released) + QStringLiteral(" MB of Memory Released!!!"));
    showMemoryStatus();
    cleanButton_.setEnabled(true);
}

} // namespace kesto
