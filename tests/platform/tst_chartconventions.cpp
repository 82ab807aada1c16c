// Chart time, value and date formats, colours, binary search and the text markup.
#include "chartdefs.h"
#include "charttext.h"
#include "randomdata.h"

#include <QGuiApplication>
#include <QtTest>

// Qt Test runs each private slot as one test, and a slot ending in _data supplies the rows that
// the slot of the same name reads with QFETCH, once per row.
class TestChartConventions : public QObject
{
    Q_OBJECT
private slots:
    void chartTime_data();
    void chartTime();
    void chartTimeRoundTrip();
    void noValue();
    void formatValue_data();
    void formatValue();
    void colours_data();
    void colours();
    void bSearch_data();
    void bSearch();
    void markupText_data();
    void markupText();
    void markupWrapsInsideMaxWidth();
    void fontsMapToInstalledFamilies();
    void sampleData();
};

void TestChartConventions::chartTime_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("ymd");
    QTest::addColumn<int>("weekday");
    // Chart time counts seconds from 0001-01-01 00:00, so that instant is 0; ymd packs the date as
    // year * 10000 + month * 100 + day (10101 for year 1), and weekdays are numbered from 0 on
    // Sunday, so 1970-01-01, a Thursday, is 4.
    QTest::newRow("origin") << 1 << 1 << 1 << 0 << 0 << 0 << 0.0 << 10101 << 1;
    QTest::newRow("second day") << 1 << 1 << 2 << 0 << 0 << 0 << 86400.0 << 10102 << 2;
    // 719162 days lie between 0001-01-01 and 1970-01-01, and 719162 * 86400 = 62135596800.
    QTest::newRow("unix epoch") << 1970 << 1 << 1 << 0 << 0 << 0 << 62135596800.0 << 19700101 << 4;
    QTest::newRow("leap day with time") << 2000 << 2 << 29 << 12 << 30 << 15 << 63087424215.0 << 20000229 << 2;
    QTest::newRow("placeholder start") << 2016 << 1 << 1 << 0 << 0 << 0 << 63587203200.0 << 20160101 << 5;
    QTest::newRow("trading minute") << 2016 << 7 << 8 << 9 << 5 << 3 << 63603565503.0 << 20160708 << 5;
    // Out-of-range fields carry over instead of failing: month 13 of 2015 gives the same time as
    // the row above, and day 0 gives 2015-12-31, one day earlier.
    QTest::newRow("month 13 carries") << 2015 << 13 << 1 << 0 << 0 << 0 << 63587203200.0 << 20160101 << 5;
    QTest::newRow("day 0 is the day before") << 2016 << 1 << 0 << 0 << 0 << 0 << 63587203200.0 - 86400 << 20151231 << 4;
}

void TestChartConventions::chartTime()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(double, expected);
    QFETCH(int, ymd);
    QFETCH(int, weekday);
    // The ymd and weekday checks go through the computed time, so a wrong time would show up in
    // all three comparisons.
    const double t = Chart::chartTime(year, month, day, hour, minute, second);
    QCOMPARE(t, expected);
    QCOMPARE(Chart::getChartYMD(t), ymd);
    QCOMPARE(Chart::getChartWeekDay(t), weekday);
}

void TestChartConventions::chartTimeRoundTrip()
{
    // Chart time has no zone: the fields come back as they went in, whatever TZ is set.
    const QDateTime dt(QDate(2016, 7, 8), QTime(23, 59, 59));
    const double t = Chart::chartTime(dt);
    QCOMPARE(t, Chart::chartTime(2016, 7, 8, 23, 59, 59));
    QCOMPARE(Chart::toDateTime(t), dt);
    // One second past 23:59:59 must roll the date over to the next day.
    QCOMPARE(Chart::toDateTime(t + 1), QDateTime(QDate(2016, 7, 9), QTime(0, 0, 0)));
    // Even the first representable day converts back to a valid QDate.
    QCOMPARE(Chart::toDateTime(Chart::chartTime(1, 1, 1)).date(), QDate(1, 1, 1));
}

void TestChartConventions::noValue()
{
    QVERIFY(Chart::isNoValue(Chart::NoValue));
    // The product is still finite, yet it must count as no value, while 1e300 in either sign below
    // must count as a value.
    QVERIFY(Chart::isNoValue(1.7e308 * 1.0000001));
    QVERIFY(Chart::isNoValue(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(Chart::isNoValue(std::numeric_limits<double>::infinity()));
    QVERIFY(Chart::hasValue(1e300));
    QVERIFY(Chart::hasValue(-1e300));
    QCOMPARE(Chart::getChartYMD(Chart::NoValue), 0);
    QVERIFY(!Chart::toDateTime(Chart::NoValue).isValid());
    // Formatting a missing value yields an empty string rather than a number.
    QCOMPARE(Chart::formatValue(Chart::NoValue, QStringLiteral("{value|2}")), QString());
}

void TestChartConventions::formatValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    const double t = Chart::chartTime(2016, 7, 8, 9, 5, 3);
    // In these formats hh is hours, nn minutes, mm the month, mmm its short name and yyyy the
    // year; a bare format with no braces, as in the cursor row, is read as a date format too.
    QTest::newRow("hour minute") << t << "{value|hh:nn}"
                                 << "09:05";
    QTest::newRow("year month") << t << "{value|yyyy-mm}"
                                << "2016-07";
    QTest::newRow("month day") << t << "{value|mm-dd}"
                               << "07-08";
    QTest::newRow("year") << t << "{value|yyyy}"
                          << "2016";
    QTest::newRow("bare cursor format") << t << "yyyy/mm/dd hh:nn:ss"
                                        << "2016/07/08 09:05:03";
    QTest::newRow("month name") << t << "{value|mmm dd, yyyy}"
                                << "Jul 08, 2016";
    QTest::newRow("text around field") << t << "[{value|hh:nn}]"
                                       << "[09:05]";
    QTest::newRow("two decimals") << 3.14159 << "{value|2}"
                                  << "3.14";
    QTest::newRow("two decimals pads") << 12.5 << "{value|2}"
                                       << "12.50";
    // -0.001 rounded to two decimals must print without a minus sign.
    QTest::newRow("negative zero reads zero") << -0.001 << "{value|2}"
                                              << "0.00";
    QTest::newRow("percent text") << 5.0 << "Close: {value|2}%"
                                  << "Close: 5.00%";
    // After the decimals, the first character is the thousands separator and the second the
    // decimal point.
    QTest::newRow("grouping") << 1234567.891 << "{value|2,.}"
                              << "1,234,567.89";
    // Pn keeps n significant digits: 51.2345 at three digits is 51.2 and 0.0123456 is 0.0123,
    // while 12345 keeps its integer digits as 12300.
    QTest::newRow("P3 price") << 51.2345 << "{value|P3}"
                              << "51.2";
    QTest::newRow("P3 small") << 0.0123456 << "{value|P3}"
                              << "0.0123";
    QTest::newRow("P3 large keeps integer") << 12345.0 << "{value|P3}"
                                            << "12300";
    // Rounding -0.0099999 to four digits carries into the next power, so the digits are counted
    // again there: -0.01000.
    QTest::newRow("P4 carry into next power") << -0.0099999 << "{value|P4}"
                                              << "-0.01000";
    // 51.53 - 51.52 is not exactly 0.01 in doubles, but four significant digits hide the noise.
    QTest::newRow("P4 float noise") << (51.53 - 51.52) << "{value|P4}"
                                    << "0.01000";
    QTest::newRow("P3 zero") << 0.0 << "{value|P3}"
                             << "0.00";
    QTest::newRow("plain value") << 2.5 << "{value}"
                                 << "2.5";
    // Large and tiny values are written out in full, never with an exponent.
    QTest::newRow("no exponent") << 1e9 << "{value|0}"
                                 << "1000000000";
    QTest::newRow("tiny no exponent") << 1e-7 << "{value}"
                                      << "0.0000001";
}

void TestChartConventions::formatValue()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(Chart::formatValue(value, format), expected);
}

void TestChartConventions::colours_data()
{
    QTest::addColumn<int>("color");
    QTest::addColumn<QColor>("expected");
    // Ints are 0xAARRGGBB, with the top byte counting transparency, not opacity: 0xA0 gives alpha
    // 0xFF - 0xA0 = 0x5F, and 0xEE gives 0x11.
    QTest::newRow("opaque red") << 0xFF0000 << QColor(255, 0, 0, 255);
    QTest::newRow("transparent") << Chart::Transparent << QColor(0, 0, 0, 0);
    QTest::newRow("fill colour of the band is transparent") << int(0xFF00FF00) << QColor(0, 255, 0, 0);
    QTest::newRow("gradient start") << int(0xA0CCFFEE) << QColor(0xCC, 0xFF, 0xEE, 0x5F);
    QTest::newRow("nearly transparent histogram") << int(0xEEFF0000) << QColor(255, 0, 0, 0x11);
    // -1 maps to an invalid QColor, so the reverse conversion is not tried for it.
    QTest::newRow("default") << -1 << QColor();
}

void TestChartConventions::colours()
{
    QFETCH(int, color);
    QFETCH(QColor, expected);
    const QColor c = Chart::toQColor(color);
    QCOMPARE(c.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(c.rgba(), expected.rgba());
        // Converting back must restore the original int exactly, so a fully transparent colour
        // such as 0xFF00FF00 keeps its RGB.
        QCOMPARE(Chart::fromQColor(c), color);
    }
}

void TestChartConventions::bSearch_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    // The result is a fractional index: 3 lies between a[1] = 2 and a[2] = 4, so it is 1 + (3 - 2)
    // / (4 - 2) = 1.5; values outside the array clamp to 0 or to the last index, 2.
    QTest::newRow("between") << 3.0 << 1.5;
    QTest::newRow("exact") << 2.0 << 1.0;
    QTest::newRow("below") << 0.0 << 0.0;
    QTest::newRow("above") << 9.0 << 2.0;
}

void TestChartConventions::bSearch()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    const QVector<double> a{1, 2, 4};
    QCOMPARE(Chart::bSearch(a, value), expected);
    // Searching an empty array gives -1 for any value.
    QCOMPARE(Chart::bSearch(QVector<double>(), value), -1.0);
}

void TestChartConventions::markupText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("plain");
    // A second markup whose rendered width must equal that of the first, so tags that only change
    // colour or layout may not change the width.
    QTest::addColumn<QString>("sameWidthAs");
    QTest::newRow("font tag") << "<*font,color=FF0000*>ab<*/font*>c"
                              << "abc"
                              << "abc";
    // Only the inner font tag changes the face, so the whole head must be as wide as [x] set in
    // that face alone.
    QTest::newRow("legend head")
        << "<*font,color=cccccc*><*block,valign=top,maxWidth=900*><*font=simsun.ttc*>[x]<*/font*><*/*><*/font*>"
        << "[x]"
        << "<*font=simsun.ttc*>[x]";
    QTest::newRow("background keeps spaces") << "<*font,bgColor=000000*> 09:05 <*/font*>"
                                             << " 09:05 "
                                             << " 09:05 ";
    QTest::newRow("unknown tag dropped") << "a<*blink*>b"
                                         << "ab"
                                         << "ab";
    // An opening <* with no closing *> stays as literal text.
    QTest::newRow("unterminated tag is text") << "a<*b"
                                              << "a<*b"
                                              << "a<*b";
}

void TestChartConventions::markupText()
{
    QFETCH(QString, markup);
    QFETCH(QString, plain);
    QFETCH(QString, sameWidthAs);
    // Both texts use the same base font, size and colour, so any width difference comes from the
    // markup alone.
    const ChartText t(markup, QStringLiteral("arial.ttf"), 10, 0xCCCCCC);
    const ChartText ref(sameWidthAs, QStringLiteral("arial.ttf"), 10, 0xCCCCCC);
    QCOMPARE(t.plainText(), plain);
    QCOMPARE(t.getWidth(), ref.getWidth());
    QVERIFY(t.getHeight() > 0);
}

void TestChartConventions::markupWrapsInsideMaxWidth()
{
    const QString entry = QStringLiteral("<*block*><*img=@square,width=8,color=FFFF00*> SMA (10): 51.6<*/*>");
    const ChartText one(entry, QStringLiteral("arial.ttf"), 10, 0xCCCCCC);
    // Without a block width limit the three entries stay on one line: the height matches a single
    // entry, and the separating spaces make the width exceed three entries.
    const ChartText free(entry + QLatin1Char(' ') + entry + QLatin1Char(' ') + entry, QStringLiteral("arial.ttf"), 10,
                         0xCCCCCC);
    QCOMPARE(free.getHeight(), one.getHeight());
    QVERIFY(free.getWidth() > 3 * one.getWidth());
    // Room for two entries per line: three entries take two lines, and no line is wider than allowed.
    const int maxWidth = 2 * one.getWidth() + 20;
    const ChartText wrapped(QStringLiteral("<*block,maxWidth=%1*>").arg(maxWidth) + entry + QLatin1Char(' ') + entry +
                                QLatin1Char(' ') + entry + QStringLiteral("<*/*>"),
                            QStringLiteral("arial.ttf"), 10, 0xCCCCCC);
    // The 20 spare pixels hold the space between two entries, so the third must wrap onto a second
    // line.
    QCOMPARE(wrapped.getHeight(), 2 * one.getHeight());
    QVERIFY(wrapped.getWidth() <= maxWidth);
    // An image tag is as wide as it says.
    const ChartText img(QStringLiteral("<*img=@triangle,width=8,color=CC0000*>"), QStringLiteral("arial.ttf"), 10);
    // The width comes from the tag's width attribute, not from the font.
    QCOMPARE(img.getWidth(), 8);
}

void TestChartConventions::fontsMapToInstalledFamilies()
{
    // The CJK face named by the charts must draw Chinese labels.
    const QFont cjk = Chart::font(QStringLiteral("simsun.ttc"), 10);
    // The font must hold the glyph itself, not a fallback, for Chinese labels to draw.
    QVERIFY(QFontMetrics(cjk).inFont(QChar(0x4EF7))); // 价
    const QFont bold = Chart::font(QStringLiteral("arialbd.ttf"), 12);
    QVERIFY(bold.bold());
    QVERIFY(!Chart::font(QStringLiteral("arial.ttf"), 9).bold());
    // 9 points at 96 dpi is 9 * 96 / 72 = 12 pixels.
    QCOMPARE(Chart::font(QStringLiteral("arial.ttf"), 9).pixelSize(), 12);
}

void TestChartConventions::sampleData()
{
    // The chart's placeholders: zero steps give zeros, daily dates from 2016-01-01.
    RanSeries placeholder(127);
    // With zero start value and a zero step range, every value is 0.
    QCOMPARE(placeholder.getSeries(100, 0, 0, 0), QVector<double>(100, 0.0));
    const QVector<double> days = placeholder.getDateSeries(100, Chart::chartTime(2016, 1, 1), 86400);
    QCOMPARE(days.size(), 100);
    // 100 dates one day apart span 99 days.
    QCOMPARE(days.last() - days.first(), 99 * 86400.0);

    // The stand-alone view's table: seed 9, weekday dates from a Sunday, a walk within limits.
    RanTable a(9, 6, 130), b(9, 6, 130);
    for (RanTable *t : {&a, &b}) {
        // The final true skips weekend days, so dates begin on the Monday after the start.
        t->setDateCol(0, Chart::chartTime(2011, 9, 4), 86400, true);
        // Columns 1 to 4 are high, low, open and close, stepping between -5 and 5 and kept within
        // 0 and 1e308; the loop below checks these bounds.
        t->setHLOCCols(1, 100, -5, 5, 0, 1e308);
        t->setCol(5, 5e7, 2.5e8);
    }
    for (int col = 0; col < 6; ++col)
        QCOMPARE(a.getCol(col), b.getCol(col)); // same seed, same table
    const QVector<double> dates = a.getCol(0);
    QCOMPARE(Chart::getChartYMD(dates.first()), 20110905); // the Sunday is skipped
    for (double d : dates) {
        const int wd = Chart::getChartWeekDay(d);
        // With Sunday as 0, the range 1 to 5 is Monday to Friday.
        QVERIFY(wd >= 1 && wd <= 5);
    }
    for (int i = 0; i < 130; ++i) {
        const double high = a.getCol(1)[i], low = a.getCol(2)[i], open = a.getCol(3)[i], close = a.getCol(4)[i];
        QVERIFY(high >= qMax(open, close) && low <= qMin(open, close) && low >= 0);
        QVERIFY(std::fabs(close - open) <= 5 + 1e-9);
        // Each bar opens at the previous bar's close.
        if (i > 0)
            QCOMPARE(open, a.getCol(4)[i - 1]);
        QVERIFY(a.getCol(5)[i] >= 5e7 && a.getCol(5)[i] <= 2.5e8);
    }
    // Different seeds must give different walks.
    QVERIFY(RanSeries(1).getSeries(50, 10, -1, 1) != RanSeries(2).getSeries(50, 10, -1, 1));
}

// QTEST_MAIN provides main(), creates the application object that fonts and font metrics need, and
// runs every slot.
QTEST_MAIN(TestChartConventions)
#include "tst_chartconventions.moc"
