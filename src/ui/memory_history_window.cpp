#include "ui/memory_history_window.h"

#include "memory/display_figures.h"
#include "memory/memory_history.h"
#include "ui/contrast.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

namespace ui {
namespace {

constexpr int kMarginRight = 16;
constexpr int kGap = 6;
// Rows the labels of the marks may take below the top of the graph.
constexpr int kLabelRows = 3;
// Marks at least this far apart on average are drawn across the graph.
constexpr int kSparseMarkPixels = 6;
constexpr int kTickHeight = 8;
constexpr double kTextContrast = 4.5;
constexpr double kGraphicsContrast = 3.0;

const QString kMB = QStringLiteral(" MB");

QString releasedLabel(std::optional<qint32> releasedMB)
{
    return releasedMB ? QString(QString::number(*releasedMB) + kMB) : QStringLiteral("failed");
}

QString megabytes(std::uint64_t bytes)
{
    return kesto::displayFigure(bytes) + kMB;
}

// The wanted colour where it stands out enough on the background; else
// the first of the others that does; else the one that stands out most.
QColor standingOut(const QColor& background, double ratio, std::initializer_list<QColor> choices)
{
    QColor best = *choices.begin();
    for (const QColor& choice : choices) {
        if (contrastRatio(choice, background) >= ratio)
            return choice;
        if (contrastRatio(choice, background) > contrastRatio(best, background))
            best = choice;
    }
    return best;
}

int spanMinutes(int samples)
{
    return std::max(1, (samples + 59) / 60);
}

QString minutesText(int minutes)
{
    return minutes == 1 ? QStringLiteral("minute")
                        : QString(QString::number(minutes) + QStringLiteral(" minutes"));
}

struct Extremes
{
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
};

Extremes extremesOf(const std::vector<std::uint64_t>& samples)
{
    if (samples.empty())
        return {};
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    return {*low, *high};
}

// What is left to the graph is never less than this share of the window.
constexpr int kGraphShareDivisor = 2;

// A top-level window is a plain widget to Qt's accessibility, which a
// screen reader on AT-SPI finds as a "filler": this one is a window.
QAccessibleInterface* historyWindowFactory(const QString&, QObject* object)
{
    if (auto* window = qobject_cast<MemoryHistoryWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

// --- The graph ---------------------------------------------------------

MemoryGraph::MemoryGraph(const kesto::MemoryHistory& history, QWidget* parent)
    : QWidget(parent), history_(history)
{
    setObjectName(QStringLiteral("graph"));
    setAccessibleName(QStringLiteral("Memory history graph"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

MemoryGraph::Colours MemoryGraph::colours() const
{
    const QPalette& palette = this->palette();
    Colours colours;
    colours.background = palette.color(QPalette::Base);
    const bool dark =
        contrastRatio(colours.background, Qt::white) > contrastRatio(colours.background, Qt::black);
    colours.text = standingOut(colours.background, kTextContrast,
                               {palette.color(QPalette::Text), dark ? Qt::white : Qt::black});
    colours.line = standingOut(colours.background, kGraphicsContrast,
                               {palette.color(QPalette::Highlight),
                                dark ? QColor(110, 180, 255) : QColor(0, 90, 190), colours.text});
    colours.grid =
        standingOut(colours.background, kGraphicsContrast,
                    {palette.color(QPalette::Mid),
                     dark ? QColor(135, 135, 135) : QColor(118, 118, 118), colours.text});
    colours.marks = colours.text;
    return colours;
}

void MemoryGraph::paintEvent(QPaintEvent*)
{
    drawnLabels_.clear();
    drawnMarks_ = 0;
    const Colours colours = this->colours();
    QPainter painter(this);
    painter.fillRect(rect(), colours.background);
    if (hasFocus()) {
        painter.setPen(QPen(colours.text, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const auto text = [&](const QRect& box, int flags, const QString& caption) {
        painter.setPen(colours.text);
        painter.drawText(box, flags, caption);
        drawnLabels_ << box;
    };

    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const std::uint64_t total = history_.totalBytes();

    // The scale's captions set the left margin: quarters of the installed
    // amount in MB.
    std::array<QString, 5> scale;
    int scaleWidth = 0;
    for (int quarter = 0; quarter <= 4; ++quarter) {
        scale[quarter] = megabytes(total / 4 * static_cast<std::uint64_t>(quarter));
        if (quarter == 4)
            scale[quarter] = megabytes(total);
        scaleWidth = std::max(scaleWidth, metrics.horizontalAdvance(scale[quarter]));
    }
    const int left = kGap + scaleWidth + kGap;
    const QRect graph(left, line + 2 * kGap, width() - left - kMarginRight,
                      height() - 2 * line - 4 * kGap);
    if (graph.width() < 2 || graph.height() < 2 * line)
        return;

    const int captionTop = kGap;
    if (!total) {
        text(QRect(graph.left(), captionTop, graph.width(), line), Qt::AlignLeft,
             QStringLiteral("Waiting for the first reading"));
        return;
    }
    const QString installed = upperBound(total);
    const QString available = QStringLiteral("Available: ") + megabytes(history_.newest());
    const int installedWidth = metrics.horizontalAdvance(installed);
    text(QRect(graph.left(), captionTop, installedWidth, line), Qt::AlignLeft, installed);
    const int availableWidth = metrics.horizontalAdvance(available);
    if (graph.left() + installedWidth + kGap + availableWidth <= graph.right())
        text(QRect(graph.right() + 1 - availableWidth, captionTop, availableWidth, line),
             Qt::AlignRight, available);
    const int belowGraph = graph.bottom() + kGap;
    const QString oldest = QStringLiteral("10 min ago");
    const QString now = QStringLiteral("now");
    text(QRect(graph.left(), belowGraph, metrics.horizontalAdvance(oldest), line), Qt::AlignLeft,
         oldest);
    text(QRect(graph.right() + 1 - metrics.horizontalAdvance(now), belowGraph,
               metrics.horizontalAdvance(now), line),
         Qt::AlignRight, now);

    // The grid: quarters of the installed amount, each with its figure on
    // the scale (only the ends where the graph is too low for all five),
    // and a line every minute.
    painter.setPen(QPen(colours.grid, 1));
    painter.drawRect(graph.adjusted(0, 0, -1, -1));
    const bool everyQuarter = (graph.height() - 1) / 4 > line;
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const int y = graph.bottom() - quarter * (graph.height() - 1) / 4;
        if (quarter > 0 && quarter < 4) {
            painter.setPen(QPen(colours.grid, 1));
            painter.drawLine(graph.left() + 1, y, graph.right() - 1, y);
            if (!everyQuarter)
                continue;
        }
        text(QRect(kGap, y - line / 2, scaleWidth, line), Qt::AlignRight, scale[quarter]);
    }
    painter.setPen(QPen(colours.grid, 1));
    for (int minute = 1; minute < 10; ++minute) {
        const int x = graph.left() + minute * (graph.width() - 1) / 10;
        painter.drawLine(x, graph.top() + 1, x, graph.bottom() - 1);
    }

    // Newest at the right edge; ten minutes across the whole width.
    const double step =
        static_cast<double>(graph.width() - 1) / (kesto::MemoryHistory::kCapacity - 1);
    const auto xAtAge = [&](int age) {
        return static_cast<int>(graph.right() - age * step);
    };
    const auto yOf = [&](std::uint64_t bytes) {
        const double share = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total));
        return graph.bottom() - share * (graph.height() - 1);
    };

    // The line: samples that fall on one column of pixels become one
    // stroke from their lowest to their highest, so the drawing never
    // holds more points than the graph is wide.
    const auto samples = history_.samples();
    const int count = static_cast<int>(samples.size());
    QPolygonF points;
    points.reserve(2 * graph.width());
    for (int i = 0; i < count;) {
        const int column = xAtAge(count - 1 - i);
        std::uint64_t low = samples[static_cast<std::size_t>(i)];
        std::uint64_t high = low;
        const std::uint64_t first = low;
        int next = i + 1;
        for (; next < count && xAtAge(count - 1 - next) == column; ++next) {
            low = std::min(low, samples[static_cast<std::size_t>(next)]);
            high = std::max(high, samples[static_cast<std::size_t>(next)]);
        }
        const std::uint64_t last = samples[static_cast<std::size_t>(next - 1)];
        points << QPointF(column, yOf(first));
        if (low != high) {
            points << QPointF(column, yOf(first == high ? low : high));
            points << QPointF(column, yOf(first == high ? high : low));
        }
        points << QPointF(column, yOf(last));
        i = next;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours.line, 2));
    painter.drawPolyline(points);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Marks: one line for each column that holds a clean. Labels go
    // newest first into the first of a few rows where they overlap
    // nothing; one that finds no room is left out (the figures below the
    // graph list every clean).
    // Marks closer than a few pixels would hide the line behind them:
    // they shrink to ticks along the foot of the graph.
    const auto cleans = history_.cleans();
    const bool dense = static_cast<int>(cleans.size()) * kSparseMarkPixels > graph.width();
    painter.setPen(dense ? QPen(colours.marks, 1) : QPen(colours.marks, 1, Qt::DashLine));
    const int markTop = dense ? graph.bottom() - kTickHeight : graph.top() + 1;
    int lastColumn = std::numeric_limits<int>::min();
    for (const auto& clean : cleans) {
        const int x = xAtAge(clean.age);
        if (x == lastColumn)
            continue;
        lastColumn = x;
        painter.drawLine(x, markTop, x, graph.bottom() - 1);
        ++drawnMarks_;
    }
    const int rows = std::min(kLabelRows, (graph.height() - 4) / line);
    std::array<int, kLabelRows> freeRightOf{};
    freeRightOf.fill(std::numeric_limits<int>::max());
    int labelledColumn = std::numeric_limits<int>::max();
    for (auto clean = cleans.rbegin(); clean != cleans.rend(); ++clean) {
        const int x = xAtAge(clean->age);
        if (x == labelledColumn)
            continue; // an older clean in the same column
        const QString label = releasedLabel(clean->releasedMB);
        const int labelWidth = metrics.horizontalAdvance(label) + 2;
        int labelLeft = x + 3;
        if (labelLeft + labelWidth > graph.right())
            labelLeft = x - 3 - labelWidth;
        if (labelLeft <= graph.left())
            continue;
        for (int row = 0; row < rows; ++row) {
            if (labelLeft + labelWidth + 2 > freeRightOf[static_cast<std::size_t>(row)])
                continue;
            freeRightOf[static_cast<std::size_t>(row)] = labelLeft;
            labelledColumn = x;
            const QRect box(labelLeft, graph.top() + 2 + row * line, labelWidth, line);
            painter.fillRect(box, colours.background);
            text(box, Qt::AlignCenter, label);
            break;
        }
    }
}

QString MemoryGraph::upperBound(std::uint64_t totalBytes)
{
    return QStringLiteral("Installed: ") + megabytes(totalBytes);
}

// --- The window --------------------------------------------------------

MemoryHistoryWindow::MemoryHistoryWindow(const kesto::MemoryHistory& history,
                                         const QString& programName, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), graph_(new MemoryGraph(history, this)),
      figures_(new QListWidget(this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(historyWindowFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("MemoryHistory"));
    setWindowTitle(programName + QStringLiteral(" - Memory History"));
    setAccessibleName(QStringLiteral("Memory History"));
    // The main window's close still ends the program while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    figures_->setObjectName(QStringLiteral("figures"));
    figures_->setAccessibleName(QStringLiteral("Memory history figures"));
    figures_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read from the keyboard line by line; never wider than the window.
    figures_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    figures_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list is as high as its lines where there is room (fitFigures);
    // the graph takes the rest.
    layout->addWidget(graph_, 1);
    layout->addWidget(figures_, 0);
    figures_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTabOrder(graph_, figures_);
    setFocusProxy(graph_);

    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    setMinimumSize(qRound(320 * textScale()), qRound(240 * textScale()));
    updateFigures();
}

// Larger with a larger desktop font, but never larger than the screen.
QSize MemoryHistoryWindow::sizeHint() const
{
    const QSize wanted(qRound(600 * textScale()), qRound(400 * textScale()));
    const QScreen* screen = this->screen();
    if (!screen)
        return wanted;
    return wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
}

QWidget* MemoryHistoryWindow::graph() const
{
    return graph_;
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
    return MemoryGraph::upperBound(history_.totalBytes());
}

QString MemoryHistoryWindow::summary(std::uint64_t lowest, std::uint64_t highest) const
{
    if (!history_.totalBytes() || history_.size() == 0)
        return QStringLiteral("Waiting for the first reading.");
    const QString span = minutesText(spanMinutes(history_.size()));
    QString words = QStringLiteral("Installed ") + megabytes(history_.totalBytes()) +
                    QStringLiteral(". Available now ") + megabytes(history_.newest()) +
                    QStringLiteral(". Over the last ") + span + QStringLiteral(": lowest ") +
                    megabytes(lowest) + QStringLiteral(", highest ") + megabytes(highest) +
                    QStringLiteral(". ");
    if (cleanTimes_.isEmpty())
        return words + QStringLiteral("No clean in the last ") + span + QLatin1Char('.');
    const auto last = history_.cleans().back();
    const QString at = cleanTimes_.last().toString(QStringLiteral("HH:mm:ss"));
    if (!last.releasedMB)
        return words + QStringLiteral("The last clean, at ") + at + QStringLiteral(", failed.");
    return words + QStringLiteral("The last clean released ") + releasedLabel(last.releasedMB) +
           QStringLiteral(" at ") + at + QLatin1Char('.');
}

void MemoryHistoryWindow::historyChanged()
{
    if (!isVisible())
        return;
    updateFigures();
    fitFigures();
    graph_->update();
}

void MemoryHistoryWindow::showEvent(QShowEvent* event)
{
    updateFigures();
    QWidget::showEvent(event);
    fitFigures();
    graph_->setFocus(Qt::ActiveWindowFocusReason);
}

void MemoryHistoryWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        fitFigures();
}

// Every line of the list shows where the window leaves room for them
// beside the graph, and only whole lines: no line cut off at the bottom.
// Where there is not room for all, the list scrolls.
void MemoryHistoryWindow::fitFigures()
{
    const int frame = 2 * figures_->frameWidth();
    const int room = height() - height() / kGraphShareDivisor - frame;
    int lines = 0;
    for (int row = 0; row < figures_->count(); ++row) {
        const int line = figures_->visualItemRect(figures_->item(row)).height();
        if (row > 0 && lines + line > room)
            break;
        lines += line;
    }
    if (figures_->height() != lines + frame)
        figures_->setFixedHeight(lines + frame);
}

// The list and the description change only where a figure has: a screen
// reader hears of a change, never of the same figures again.
void MemoryHistoryWindow::updateFigures()
{
    const auto cleans = history_.cleans();
    const int shown = static_cast<int>(cleans.size());
    // Each clean keeps the time first worked out for it.
    const auto added = static_cast<int>(history_.cleansAdded() - listedCleansAdded_);
    const QTime now = QTime::currentTime();
    for (int i = std::max(0, shown - added); i < shown; ++i)
        cleanTimes_.append(now.addSecs(-cleans[static_cast<std::size_t>(i)].age));
    while (cleanTimes_.size() > shown)
        cleanTimes_.removeFirst();
    listedCleansAdded_ = history_.cleansAdded();

    // The figures first, then one line a clean, newest first. A new clean
    // is put in at the top of those lines and an old one taken from the
    // bottom, so a clean costs one line, never a rewrite of them all.
    QStringList lines;
    const auto extremes = extremesOf(history_.samples());
    if (!history_.totalBytes() || history_.size() == 0) {
        lines << QStringLiteral("Waiting for the first reading");
    } else {
        const QString span = minutesText(spanMinutes(history_.size()));
        lines << upperBoundLabel()
              << QStringLiteral("Available now: ") + megabytes(history_.newest())
              << QStringLiteral("Lowest over the last ") + span + QStringLiteral(": ") +
                     megabytes(extremes.lowest)
              << QStringLiteral("Highest over the last ") + span + QStringLiteral(": ") +
                     megabytes(extremes.highest)
              << QStringLiteral("Cleans in the last ") + span + QStringLiteral(": ") +
                     QString::number(shown);
    }
    const int figureRows = static_cast<int>(lines.size());
    if (figures_->count() < figureRows || figureRows != listedFigureRows_) {
        figures_->clear();
        for (int row = 0; row < figureRows; ++row)
            figures_->addItem(lines[row]);
        listedShownCleans_ = 0;
        listedFigureRows_ = figureRows;
    }
    for (int row = 0; row < figureRows; ++row)
        if (figures_->item(row)->text() != lines[row])
            figures_->item(row)->setText(lines[row]);
    if (figureRows > 1) {
        const auto cleanLine = [&](int i) {
            const auto& clean = cleans[static_cast<std::size_t>(i)];
            const QString at = cleanTimes_[i].toString(QStringLiteral("HH:mm:ss"));
            if (!clean.releasedMB)
                return QString(at + QStringLiteral(": failed"));
            QString line = at + QStringLiteral(": ") + releasedLabel(clean.releasedMB) +
                           QStringLiteral(" released");
            if (clean.sources)
                line += QStringLiteral(" (") +
                        modCleanUp::describeSources(*clean.sources).replace(0, 1, u'f') +
                        QLatin1Char(')');
            return line;
        };
        const int fresh = std::min(added, shown);
        // Gone from the ten minutes: the oldest lines, at the bottom.
        int kept = std::min(listedShownCleans_, shown - fresh);
        while (figures_->count() > figureRows + kept)
            delete figures_->takeItem(figures_->count() - 1);
        for (int i = shown - fresh; i < shown; ++i)
            figures_->insertItem(figureRows, cleanLine(i));
        listedShownCleans_ = shown;
    }

    const QString description = summary(extremes.lowest, extremes.highest);
    if (graph_->accessibleDescription() != description) {
        graph_->setAccessibleDescription(description);
        QAccessibleEvent changed(graph_, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

} // namespace ui
