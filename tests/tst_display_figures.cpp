/*
 * Checks how byte counts become the whole figures shown on screen, and how doubles round to 32-bit
 * integers. Each data row passes one input through the function under test. Rows at exact halves
 * pin round-half-to-even, and the rows at the 32-bit limits pin where rounding gives up.
 * displayFigure returns text, while roundToInt32 returns an optional that is empty when the result
 * cannot fit.
 */
#include "memory/display_figures.h"
#include "shared/rounding.h"

#include <QTest>

using kesto::PhysicalMemory;

class TestDisplayFigures : public QObject
{
    Q_OBJECT

private slots:
    void figure_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("shown");
        // Halves land on the even neighbour, so 1.5 and 2.5 units both show 2.
        QTest::newRow("1.5 units rounds up to even") << quint64{1'570'500} << QStringLiteral("2");
        QTest::newRow("2.5 units rounds down to even") << quint64{2'617'500} << QStringLiteral("2");
        QTest::newRow("0.5 units rounds to zero") << quint64{523'500} << QStringLiteral("0");
        QTest::newRow("largest signed 32-bit") << quint64{2'147'483'647} << QStringLiteral("2051");
        QTest::newRow("one gibibyte") << quint64{1'073'741'824} << QStringLiteral("1026");
        QTest::newRow("half a gibibyte") << quint64{536'870'912} << QStringLiteral("513");
        // This count is above 4 GiB, so it must stay 64-bit until it is scaled down.
        QTest::newRow("24 GiB machine, above 4 GiB")
            << quint64{25'275'318'272} << QStringLiteral("24141");
        QTest::newRow("nothing") << quint64{0} << QStringLiteral("0");
    }

    void figure()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, shown);
        QCOMPARE(kesto::displayFigure(bytes), shown);
    }

    void bothFiguresComeFromTheirOwnField()
    {
        // Different total and available values catch the two fields being swapped.
        const auto texts = kesto::DisplayFigures(PhysicalMemory{1'073'741'824, 536'870'912});
        QCOMPARE(texts.total, QStringLiteral("1026"));
        QCOMPARE(texts.available, QStringLiteral("513"));
    }

    void roundingToInt32RefusesWhatDoesNotFit_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("rounded");
        QTest::newRow("tie down to even") << 2324.5 << true << 2324;
        QTest::newRow("tie up to even") << 2325.5 << true << 2326;
        QTest::newRow("negative tie") << -2.5 << true << -2;
        QTest::newRow("largest") << 2147483647.4 << true << 2147483647;
        // Half-to-even rounds 2147483647.5 up to 2147483648, one past the int maximum, so no value
        // comes back.
        QTest::newRow("just too large") << 2147483647.5 << false << 0;
        QTest::newRow("smallest") << -2147483648.0 << true << int{-2147483647 - 1};
        QTest::newRow("too small") << -2147483649.0 << false << 0;
        // NaN has no integer value, so the result must be empty.
        QTest::newRow("not a number") << std::nan("") << false << 0;
    }

    void roundingToInt32RefusesWhatDoesNotFit()
    {
        QFETCH(double, value);
        QFETCH(bool, fits);
        QFETCH(int, rounded);
        const auto result = kesto::roundToInt32(value);
        QCOMPARE(result.has_value(), fits);
        // The value is read only when one exists, since reading an empty optional is undefined.
        if (fits)
            QCOMPARE(*result, rounded);
    }
};

QTEST_GUILESS_MAIN(TestDisplayFigures)
#include "tst_display_figures.moc"
