#include "memory/display_figures.h"
#include "memory/memory_history.h"
#include "ui/contrast.h"
#include "ui/memory_history_window.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

using kesto::MemoryHistory;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Ten minutes of readings on an 8192 MB machine, available memory between
// 3000 and 5000 MB, with a clean after every sample listed.
MemoryHistory historyWith(const std::vector<int>& cleanAfter, int samples = 600)
{
    MemoryHistory history;
    std::size_t next = 0;
    for (int i = 0; i < samples; ++i) {
        history.addSample((3000 + (i * 37) % 2001) * MiB, 8192 * MiB);
        while (next < cleanAfter.size() && cleanAfter[next] == i) {
            history.addClean(next % 5 == 4 ? std::nullopt : std::optional<qint32>(next * 10));
            ++next;
        }
    }
    return history;
}

QString mb(std::uint64_t mebibytes)
{
    return kesto::displayFigure(mebibytes * MiB) + QStringLiteral(" MB");
}

QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    return QAccessible::queryAccessibleInterface(widget)->text(kind);
}

// qt6ct's "darker" colour scheme, as a user who chose it has it.
QPalette darkerScheme()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Mid, QColor(0x4a, 0x49, 0x47));
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
    return palette;
}

} // namespace

class TestMemoryHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    // A screen reader finds the figures in words on the graph, and the same
    // figures as lines of a list; both follow the history.
    void theFiguresAreReadableInWords()
    {
        MemoryHistory history = historyWith({}, 300);
        history.addClean(205);
        ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
        window.show();

        QCOMPARE(accessibleText(&window, QAccessible::Name), QStringLiteral("Memory History"));
        QCOMPARE(accessibleText(window.graph(), QAccessible::Name),
                 QStringLiteral("Memory history graph"));
        const QString words = accessibleText(window.graph(), QAccessible::Description);
        const auto samples = history.samples();
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        const QString expected = QStringLiteral("^Installed ") + mb(8192) +
                                 QStringLiteral("\\. Available now \\d+ MB\\. Over the last 5 "
                                                "minutes: lowest ") +
                                 mb(*low / MiB) + QStringLiteral(", highest ") + mb(*high / MiB) +
                                 QStringLiteral("\\. The last clean released 205 MB at "
                                                "\\d\\d:\\d\\d:\\d\\d\\.$");
        QVERIFY2(QRegularExpression(expected).match(words).hasMatch(), qPrintable(words));
        QCOMPARE(window.figures()->item(0)->text(), QStringLiteral("Installed: ") + mb(8192));
        QCOMPARE(window.figures()->count(), 6);
        QVERIFY(window.figures()->item(5)->text().endsWith(QStringLiteral(": 205 MB released")));

        // A failed clean and a new reading: the words follow.
        history.addSample(1234 * MiB, 8192 * MiB);
        history.addClean(std::nullopt);
        window.historyChanged();
        const QString now = accessibleText(window.graph(), QAccessible::Description);
        QVERIFY2(now.contains(QStringLiteral("Available now ") + mb(1234)), qPrintable(now));
        QVERIFY2(now.contains(QStringLiteral("lowest ") + mb(1234)), qPrintable(now));
        QVERIFY2(QRegularExpression(QStringLiteral("The last clean, at \\d\\d:\\d\\d:\\d\\d, "
                                                   "failed\\.$"))
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
        QCOMPARE(window.figures()->count(), 7);
        QVERIFY(window.figures()->item(5)->text().endsWith(QStringLiteral(": failed")));
        // The time worked out for a clean stays with it.
        const QString earlier = window.figures()->item(6)->text();
        history.addSample(1234 * MiB, 8192 * MiB);
        window.historyChanged();
        QCOMPARE(window.figures()->item(6)->text(), earlier);
    }

    // A screen reader finds a window, not a filler, named as before.
    void theWindowIsAWindowToScreenReaders()
    {
        MemoryHistory history = historyWith({100});
        ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
        QCOMPARE(face->role(), QAccessible::Window);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Memory History"));
    }

    // Every line of the list shows where the window has room beside the
    // graph, which keeps at least half the window; where it has not, the
    // list shows whole lines only and scrolls.
    void theListShowsEveryCleanInWholeLines_data()
    {
        QTest::addColumn<int>("cleans");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("allShown");
        QTest::newRow("two cleans") << 2 << 400 << true;
        QTest::newRow("eight cleans, a tall window") << 8 << 800 << true;
        QTest::newRow("forty cleans") << 40 << 400 << false;
        QTest::newRow("forty cleans, a low window") << 40 << 260 << false;
    }

    void theListShowsEveryCleanInWholeLines()
    {
        QFETCH(int, cleans);
        QFETCH(int, height);
        QFETCH(bool, allShown);
        std::vector<int> cleanAfter;
        for (int i = 0; i < cleans; ++i)
            cleanAfter.push_back(100 + i * 10);
        MemoryHistory history = historyWith(cleanAfter);
        ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
        window.resize(600, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QListWidget* list = window.figures();
        QCOMPARE(list->count(), 5 + cleans);
        const QRect view = list->viewport()->rect();
        int shown = 0;
        int bottom = -1;
        for (int row = 0; row < list->count(); ++row) {
            const QRect line = list->visualItemRect(list->item(row));
            if (!line.intersects(view))
                continue;
            QVERIFY2(view.contains(line),
                     qPrintable(QStringLiteral("line %1 is cut off").arg(row)));
            ++shown;
            bottom = std::max(bottom, line.bottom());
        }
        // No strip of a line below the last whole one.
        QCOMPARE(bottom, view.bottom());
        if (allShown)
            QCOMPARE(shown, list->count());
        else
            QVERIFY(shown >= 1 && shown < list->count());
        QVERIFY(window.graph()->height() >= height / 2);
    }

    // The graph takes the keyboard, Tab reaches the figures, and Escape or
    // Ctrl+W closes the window.
    void keyboardReachesAndClosesTheWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }

    void keyboardReachesAndClosesTheWindow()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MemoryHistory history = historyWith({100});
        ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.graph());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.figures());
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        Qt::KeyboardModifiers(modifiers));
        QVERIFY(!window.isVisible());
    }

    // However many cleans and however narrow the window, no two captions
    // overlap and no more mark lines are drawn than the graph is wide.
    void labelsNeverOverlapAndDrawingIsBoundedByWidth_data()
    {
        QTest::addColumn<int>("cleans");
        QTest::addColumn<int>("width");
        QTest::newRow("a few, close together") << 6 << 600;
        QTest::newRow("400, usual size") << 400 << 600;
        QTest::newRow("400, narrowest") << 400 << 320;
        QTest::newRow("400, wide") << 400 << 1400;
    }

    void labelsNeverOverlapAndDrawingIsBoundedByWidth()
    {
        QFETCH(int, cleans);
        QFETCH(int, width);
        std::vector<int> after;
        for (int i = 0; i < cleans; ++i)
            after.push_back(cleans <= 10 ? 500 + 3 * i : 100 + i);
        MemoryHistory history = historyWith(after);
        QCOMPARE(static_cast<int>(history.cleans().size()), cleans);
        ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
        window.resize(width, 400);
        window.show();
        auto* graph = static_cast<ui::MemoryGraph*>(window.graph());
        graph->grab();

        const auto& labels = graph->drawnLabels();
        // The caption, the available amount, five figures of the scale,
        // the span's two ends and at least one clean's label.
        QVERIFY(labels.size() >= 10);
        for (int one = 0; one < labels.size(); ++one)
            for (int other = one + 1; other < labels.size(); ++other)
                QVERIFY2(!labels[one].intersects(labels[other]),
                         qPrintable(QStringLiteral("%1 and %2").arg(one).arg(other)));
        QVERIFY(graph->drawnMarks() >= 1);
        QVERIFY(graph->drawnMarks() <= graph->width());
        QVERIFY(labels.size() <= 9 + 3 * graph->width() / 20);
    }

    // The line, the grid and the text stand out from the background under a
    // light and a dark desktop palette.
    void coloursStandOutUnderLightAndDarkPalettes_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << QApplication::palette();
        QTest::newRow("dark") << darkerScheme();
    }

    void coloursStandOutUnderLightAndDarkPalettes()
    {
        QFETCH(QPalette, palette);
        MemoryHistory history = historyWith({300});
        ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
        window.setPalette(palette);
        window.show();
        auto* graph = static_cast<ui::MemoryGraph*>(window.graph());
        const auto colours = graph->colours();
        QCOMPARE(colours.background, palette.color(QPalette::Base));
        QVERIFY(ui::contrastRatio(colours.text, colours.background) >= 4.5);
        QVERIFY(ui::contrastRatio(colours.line, colours.background) >= 3.0);
        QVERIFY(ui::contrastRatio(colours.grid, colours.background) >= 3.0);
        QVERIFY(ui::contrastRatio(colours.marks, colours.background) >= 3.0);

        // What is drawn is in those colours.
        const QImage drawn = graph->grab().toImage();
        bool lineSeen = false;
        bool gridSeen = false;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                lineSeen = lineSeen || pixel == colours.line;
                gridSeen = gridSeen || pixel == colours.grid;
            }
        QVERIFY(lineSeen);
        QVERIFY(gridSeen);
    }
};

QTEST_MAIN(TestMemoryHistoryWindow)
#include "tst_memory_history_window.moc"
