#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <cstdint>

class QListWidget;

namespace kesto {
class MemoryHistory;
}

namespace ui {

class MemoryGraph;

// "Memory History": available memory over the last ten minutes as a line
// under the installed amount, on a scale in MB, with a mark at each clean
// labelled with what it released. Below the graph the same figures stand
// as a list of lines that the keyboard and a screen reader reach; the graph
// itself describes them in words. Unlike the designed windows it can be
// resized and takes the desktop's colours where they stand out enough.
// Escape and Ctrl+W close it.
class MemoryHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    MemoryHistoryWindow(const kesto::MemoryHistory& history, const QString& programName,
                        QWidget* parent = nullptr);

    // The labels of the clean marks, oldest first.
    QStringList markLabels() const;
    // The caption above the graph: the installed amount.
    QString upperBoundLabel() const;
    QWidget* graph() const;
    // The figures as lines: the text alternative to the graph.
    QListWidget* figures() const { return figures_; }

    QSize sizeHint() const override;

public slots:
    // A sample or a clean was added: draws and describes again if shown.
    void historyChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The figures in words, as the graph describes itself, with the lowest
    // and highest available amounts of the history.
    QString summary(std::uint64_t lowest, std::uint64_t highest) const;
    void updateFigures();
    void fitFigures();

    const kesto::MemoryHistory& history_;
    MemoryGraph* graph_;
    QListWidget* figures_;
    // What the list shows: the cleans added by then, the lines of figures
    // above the cleans' lines, and how many cleans it lists.
    std::uint64_t listedCleansAdded_ = 0;
    int listedFigureRows_ = 0;
    int listedShownCleans_ = 0;
    // When each clean shown was made, oldest first.
    QList<QTime> cleanTimes_;
};

// The graph of a history window: what it draws, for the window's tests.
class MemoryGraph : public QWidget
{
    Q_OBJECT

public:
    struct Colours
    {
        QColor background;
        QColor text;
        QColor line;
        QColor grid;
        QColor marks;
    };

    explicit MemoryGraph(const kesto::MemoryHistory& history, QWidget* parent = nullptr);

    // The colours drawn with: the palette's where they stand out at least
    // 3:1 against the background (4.5:1 for text), else the graph's own.
    Colours colours() const;
    // Where the last drawing put the labels of the marks and of the scale.
    const QList<QRect>& drawnLabels() const { return drawnLabels_; }
    // How many mark lines the last drawing drew.
    int drawnMarks() const { return drawnMarks_; }

    // The caption above the graph for an installed amount.
    static QString upperBound(std::uint64_t totalBytes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const kesto::MemoryHistory& history_;
    QList<QRect> drawnLabels_;
    int drawnMarks_ = 0;
};

} // namespace ui
