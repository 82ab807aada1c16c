#ifndef CHARTDEFS_H
#define CHARTDEFS_H

#include "zubchart_global.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QVector>

// Conventions every chart, indicator and caller computes with.
namespace Chart {

// Marks an empty slot in any series; every layer and indicator skips it.
constexpr double NoValue = 1.7e308;

// Colours are 0xAARRGGBB with inverted alpha: AA = 00 opaque, AA = FF fully transparent.
constexpr int Transparent = int(0xFF000000);
// -1 leaves the chart's own default colour.
constexpr int DefaultColor = -1;
// The colour texts take where no other is given.
constexpr int TextColor = 0x000000;

// Text and label alignment, laid out like a numeric keypad.
enum Alignment
{
    BottomLeft = 1,
    BottomCenter = 2,
    BottomRight = 3,
    Left = 4,
    Center = 5,
    Right = 6,
    TopLeft = 7,
    TopCenter = 8,
    TopRight = 9
};

// Scatter and legend symbols.
enum Symbol
{
    NoSymbol = 0,
    SquareSymbol = 1,
    DiamondSymbol = 2,
    TriangleSymbol = 3,
    InvertedTriangleSymbol = 6,
    CircleSymbol = 7,
    CrossSymbol = 8,
    GlassSphereSymbol = 16 // a shaded round marker
};

// What a drag or click in the viewer does.
enum MouseUsage
{
    MouseUsageDefault = 0,
    MouseUsageScroll = 1,
    MouseUsageZoomIn = 3,
    MouseUsageZoomOut = 4
};

// Dash patterns for lines: each byte from the lowest is a run length in pixels,
// alternating drawn and blank (0x0101 dotted, 0x0202 short dashes, 0x0505 dashes).
constexpr int DotLine = 0x0101;
constexpr int DashLine = 0x0505;

// True for no-value (1.7e308 and above, NaN, infinities).
inline bool isNoValue(double v)
{
    return !(v < 1.6e308 && v > -1.6e308);
}
inline bool hasValue(double v)
{
    return !isNoValue(v);
}

// Chart time: seconds since 0001-01-01 00:00:00 in the proleptic Gregorian calendar, no time zone.
ZUBCHART_EXPORT double chartTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
// The date and time fields of dt as they are (no zone conversion).
ZUBCHART_EXPORT double chartTime(const QDateTime &dt);
// Local date-time with the fields of t; an invalid QDateTime for no-value.
ZUBCHART_EXPORT QDateTime toDateTime(double t);
// yyyymmdd of a chart time (0 for no-value).
ZUBCHART_EXPORT int getChartYMD(double t);
// 0 = Sunday ... 6 = Saturday.
ZUBCHART_EXPORT int getChartWeekDay(double t);

// Fractional index of value in an ascending array: i + (v - a[i]) / (a[i+1] - a[i]) for
// a[i] <= v < a[i+1]; 0 below the first element, n - 1 above the last, -1 for an empty array.
ZUBCHART_EXPORT double bSearch(const double *a, int n, double value);
ZUBCHART_EXPORT double bSearch(const QVector<double> &a, double value);

// Formats one value. `format` is either a template holding "{value}" / "{value|pattern}" fields
// (other text is kept) or a bare pattern. Patterns:
//   number: "2" (2 decimals), "P3" (3 significant digits), optional thousands separator and
//           decimal point after the digits ("2,." ); never exponent notation
//   date:   yyyy yy mmmm mmm mm m dd d hh h nn n ss s (mm month, nn minutes), other characters kept
// No-value formats as an empty string.
ZUBCHART_EXPORT QString formatValue(double value, const QString &format);
// Plain number with `decimals` digits after the point (no exponent).
ZUBCHART_EXPORT QString formatNumber(double value, int decimals);

// 0xAARRGGBB (inverted alpha) to QColor; an invalid QColor for -1.
ZUBCHART_EXPORT QColor toQColor(int color);
ZUBCHART_EXPORT QColor toQColor(int color, const QColor &fallback);
ZUBCHART_EXPORT int fromQColor(const QColor &c);

// Maps a font name as the charts write it ("arial.ttf", "arialbd.ttf", "simsun.ttc", "normal",
// or an installed family) to an installed font; size is in points at 96 dpi.
ZUBCHART_EXPORT QFont font(const QString &name, double size);

} // namespace Chart

#endif // CHARTDEFS_H
