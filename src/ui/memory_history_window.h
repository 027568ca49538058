#pragma once

#include <QStringList>
#include <QWidget>

namespace kesto {
class MemoryHistory;
}

namespace ui {

// "Memory History": available memory over the last ten minutes as a line
// under the installed amount, with a mark at each clean labelled with what
// it released. Unlike the designed windows it can be resized and takes the
// desktop's colours.
class MemoryHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    MemoryHistoryWindow(const kesto::MemoryHistory& history, const QString& programName,
                        QWidget* parent = nullptr);

    // The labels of the clean marks now drawn, oldest first.
    QStringList markLabels() const;
    // The caption above the graph: the installed amount.
    QString upperBoundLabel() const;

    QSize sizeHint() const override;

public slots:
    // A sample or a clean was added: draws again if shown.
    void historyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const kesto::MemoryHistory& history_;
};

} // namespace ui
