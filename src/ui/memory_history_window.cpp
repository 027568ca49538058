#include "ui/memory_history_window.h"

#include "memory/display_figures.h"
#include "memory/memory_history.h"

#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <algorithm>
#include <limits>

namespace ui {
namespace {

constexpr int kMarginLeft = 12;
constexpr int kMarginRight = 16;
constexpr int kGap = 6;

QString releasedLabel(std::optional<qint32> releasedMB)
{
    return releasedMB ? QString::number(*releasedMB) + QStringLiteral(" MB")
                      : QStringLiteral("failed");
}

} // namespace

MemoryHistoryWindow::MemoryHistoryWindow(const kesto::MemoryHistory& history,
                                         const QString& programName, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history)
{
    setObjectName(QStringLiteral("MemoryHistory"));
    setWindowTitle(programName + QStringLiteral(" - Memory History"));
    setAccessibleName(QStringLiteral("Memory History"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The main window's close still ends the program while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(320, 180);
    // Closed from the keyboard as a dialog is.
    auto* close = new QShortcut(QKeySequence::Cancel, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

QSize MemoryHistoryWindow::sizeHint() const
{
    return {600, 300};
}

QStringList MemoryHistoryWindow::markLabels() const
{
    QStringList labels;
    for (const auto& clean : history_.cleans())
        labels << releasedLabel(clean.releasedMB);
    return labels;
}

QString MemoryHistoryWindow::upperBoundLabel() const
{
    return QStringLiteral("Installed: ") + kesto::displayFigure(history_.totalBytes()) +
           QStringLiteral(" MB");
}

void MemoryHistoryWindow::historyChanged()
{
    if (isVisible())
        update();
}

void MemoryHistoryWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::Text));

    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const QRect graph(kMarginLeft, line + 2 * kGap, width() - kMarginLeft - kMarginRight,
                      height() - 2 * line - 4 * kGap);
    if (graph.width() < 2 || graph.height() < 2)
        return;

    const std::uint64_t total = history_.totalBytes();
    painter.drawText(QPoint(graph.left(), kGap + metrics.ascent()),
                     total ? upperBoundLabel() : QStringLiteral("Waiting for the first reading"));
    if (history_.size() > 0) {
        const QString available = QStringLiteral("Available: ") +
                                  kesto::displayFigure(history_.newest()) + QStringLiteral(" MB");
        painter.drawText(
            QPoint(graph.right() - metrics.horizontalAdvance(available), kGap + metrics.ascent()),
            available);
    }
    const int belowGraph = graph.bottom() + kGap + metrics.ascent();
    painter.drawText(QPoint(graph.left(), belowGraph), QStringLiteral("10 min ago"));
    const QString now = QStringLiteral("now");
    painter.drawText(QPoint(graph.right() - metrics.horizontalAdvance(now), belowGraph), now);

    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(graph.adjusted(0, 0, -1, -1));
    if (!total)
        return;
    // Quarters of the installed amount, and a line every minute.
    painter.setPen(QPen(colours.color(QPalette::Mid), 1, Qt::DotLine));
    for (int quarter = 1; quarter < 4; ++quarter) {
        const int y = graph.bottom() - quarter * (graph.height() - 1) / 4;
        painter.drawLine(graph.left() + 1, y, graph.right() - 1, y);
    }
    for (int minute = 1; minute < 10; ++minute) {
        const int x = graph.left() + minute * (graph.width() - 1) / 10;
        painter.drawLine(x, graph.top() + 1, x, graph.bottom() - 1);
    }

    // Newest at the right edge; ten minutes across the whole width.
    const double step =
        static_cast<double>(graph.width() - 1) / (kesto::MemoryHistory::kCapacity - 1);
    const auto xAtAge = [&](int age) {
        return graph.right() - age * step;
    };
    const auto yOf = [&](std::uint64_t bytes) {
        const double share = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total));
        return graph.bottom() - share * (graph.height() - 1);
    };

    painter.setRenderHint(QPainter::Antialiasing);
    const auto samples = history_.samples();
    QPainterPath path;
    const int count = static_cast<int>(samples.size());
    for (int i = 0; i < count; ++i) {
        const QPointF point(xAtAge(count - 1 - i), yOf(samples[static_cast<std::size_t>(i)]));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    painter.setPen(QPen(colours.color(QPalette::Highlight), 2));
    painter.drawPath(path);

    // Marks: a dashed line at each clean, its figure at the top; a label that
    // would overlap the one before it steps one line down.
    QPen markPen(colours.color(QPalette::Text), 1, Qt::DashLine);
    int lastLabelRight = std::numeric_limits<int>::min();
    int row = 0;
    for (const auto& clean : history_.cleans()) {
        const double x = xAtAge(clean.age);
        painter.setPen(markPen);
        painter.drawLine(QPointF(x, graph.top()), QPointF(x, graph.bottom()));
        const QString label = releasedLabel(clean.releasedMB);
        const int labelWidth = metrics.horizontalAdvance(label);
        int left = static_cast<int>(x) + 3;
        if (left + labelWidth > graph.right())
            left = static_cast<int>(x) - 3 - labelWidth;
        row = left <= lastLabelRight ? (row + 1) % 3 : 0;
        lastLabelRight = left + labelWidth;
        const QRect box(left - 1, graph.top() + 2 + row * line, labelWidth + 2, line);
        painter.fillRect(box, colours.color(QPalette::Base));
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

} // namespace ui
