/*
 * Supplies the chart library's shared helpers: chart time, value formatting, an interpolating
 * search, colour packing and font lookup. Chart time is seconds since 0001-01-01 00:00 in the
 * proleptic Gregorian calendar. splitTime breaks a chart time into calendar fields and chartTime
 * builds one; both go through the day-count conversions, offset by kEpochDays. formatValue expands
 * value fields in a format, and formatPattern sends each pattern to the number or the date
 * formatter by its first characters. font maps a font or font-file name to a family, caching the
 * result per name under a mutex.
 */
#include "chartdefs.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Counting years from March puts the leap day at the end of the year, so the day-of-year
    // formula does not depend on leap years. E.g. February of a year is treated as month 11 of the
    // year before.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days each, which also holds for negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. It splits a day count into era, year of era and day of year, then
// maps the March-based month back to 1..12.
void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// The day number of 0001-01-01 on daysFromCivil's scale; subtracting it makes chart-time days
// count from year 1.
const qint64 kEpochDays = daysFromCivil(1, 1, 1);

struct Fields
{
    int year, month, day, hour, minute, second, msec;
};

bool splitTime(double t, Fields &f)
{
    if (Chart::isNoValue(t))
        return false;
    // floor keeps negative times on the earlier day. E.g. t = -1 gives days = -1 and rest = 86399.
    const double days = std::floor(t / 86400.0);
    double rest = t - days * 86400.0;
    qint64 ms = qint64(std::floor(rest * 1000.0 + 0.5));
    qint64 dayNo = qint64(days);
    // Rounding to the millisecond can reach a whole day: a rest of 86399.9996 s rounds to 86400000
    // ms. That day is carried into the next one.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++dayNo;
    }
    civilFromDays(dayNo + kEpochDays, f.year, f.month, f.day);
    f.hour = int(ms / 3600000);
    f.minute = int(ms / 60000 % 60);
    f.second = int(ms / 1000 % 60);
    f.msec = int(ms % 1000);
    return true;
}

const char *const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

QString pad(int v, int width)
{
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

// Each run of the same character is one field, and the run's length picks its form; other runs are
// copied as written. E.g. for month 3, day 5: 'mm/dd' gives '03/05' and 'mmm d' gives 'Mar 5'.
QString formatDate(double value, const QString &pattern)
{
    Fields f;
    if (!splitTime(value, f))
        return QString();
    QString out;
    int i = 0;
    const int n = pattern.size();
    auto run = [&](QChar c) {
        int k = 0;
        while (i + k < n && pattern.at(i + k) == c)
            ++k;
        return k;
    };
    while (i < n) {
        const QChar c = pattern.at(i);
        const int k = run(c);
        switch (c.unicode()) {
        case 'y':
            // One to three y's give the two-digit year; four or more give four digits.
            out += k >= 4 ? pad(f.year, 4) : pad(f.year % 100, 2);
            break;
        case 'm':
            if (k >= 4)
                out += QLatin1String(kMonthLong[f.month - 1]);
            else if (k == 3)
                out += QLatin1String(kMonthShort[f.month - 1]);
            else
                out += k == 2 ? pad(f.month, 2) : QString::number(f.month);
            break;
        case 'd':
            out += k >= 2 ? pad(f.day, 2) : QString::number(f.day);
            break;
        case 'h':
            out += k >= 2 ? pad(f.hour, 2) : QString::number(f.hour);
            break;
        // 'n' stands for minutes because 'm' is taken by the month.
        case 'n':
            out += k >= 2 ? pad(f.minute, 2) : QString::number(f.minute);
            break;
        case 's':
            out += k >= 2 ? pad(f.second, 2) : QString::number(f.second);
            break;
        default:
            out += pattern.mid(i, k);
            break;
        }
        i += k;
    }
    return out;
}

QString groupThousands(const QString &digits, QChar sep)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit that has a multiple of three digits after it. E.g.
        // '1234567' becomes '1,234,567'.
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits.at(i);
    }
    return out;
}

// Plain decimal notation with optional grouping and decimal point.
QString plainNumber(double value, int decimals, QChar sep, QChar point)
{
    // The number of decimals is clamped to 0..15.
    QString s = QString::number(value, 'f', qBound(0, decimals, 15));
    if (s.startsWith(QLatin1Char('-'))) {
        // "-0.00" reads as zero
        bool allZero = true;
        for (QChar c : s.mid(1))
            if (c != QLatin1Char('0') && c != QLatin1Char('.'))
                allZero = false;
        if (allZero)
            s.remove(0, 1);
    }
    // With no grouping and a '.' or absent point, Qt's output is already in its final form.
    if (sep.isNull() && (point.isNull() || point == QLatin1Char('.')))
        return s;
    QString sign;
    if (s.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        s.remove(0, 1);
    }
    const int dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (!sep.isNull())
        intPart = groupThousands(intPart, sep);
    QString out = sign + intPart;
    if (!frac.isEmpty())
        out += (point.isNull() ? QLatin1Char('.') : point) + frac;
    return out;
}

// An empty pattern, a digit, or P/p followed by a digit marks a number pattern. Anything else is
// treated as a date pattern.
bool isNumberPattern(const QString &pattern)
{
    if (pattern.isEmpty())
        return true;
    int i = 0;
    if (pattern.at(0) == QLatin1Char('P') || pattern.at(0) == QLatin1Char('p'))
        i = 1;
    return i < pattern.size() && pattern.at(i).isDigit();
}

// A number pattern is [P|p] digits [sep] [point]. The digits give the decimal count, or the
// significant digits after P. The next character is the thousands separator and the one after it
// the decimal point. E.g. '2,.' on 1234.5 gives '1,234.50', and 'P3' on 0.012345 gives '0.0123'.
QString formatNumberPattern(double value, const QString &pattern)
{
    if (pattern.isEmpty()) {
        // Up to 8 decimals, trailing zeros dropped.
        QString s = plainNumber(value, 8, QChar(), QChar());
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        return s;
    }
    int i = 0;
    bool precision = false;
    if (pattern.at(0) == QLatin1Char('P') || pattern.at(0) == QLatin1Char('p')) {
        precision = true;
        i = 1;
    }
    int digits = 0;
    while (i < pattern.size() && pattern.at(i).isDigit()) {
        digits = digits * 10 + pattern.at(i).digitValue();
        ++i;
    }
    const QChar sep = i < pattern.size() ? pattern.at(i) : QChar();
    const QChar point = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
    int decimals = digits;
    if (precision) {
        // digits significant digits: round at the digit, then re-check the magnitude, since
        // rounding can carry into the next power of ten (0.0099999 -> 0.01).
        if (value == 0 || digits <= 0) {
            // Zero has no magnitude, so P with n digits shows it with n - 1 decimals.
            decimals = qMax(0, digits - 1);
        } else {
            int magnitude = int(std::floor(std::log10(std::fabs(value))));
            int d = digits - 1 - magnitude;
            const double scale = std::pow(10.0, d);
            // For 'P3' on 0.012345: magnitude = -2 and d = 4, so the value rounds to 0.0123 and is
            // shown with 4 decimals.
            value = std::round(value * scale) / scale;
            if (value != 0 && std::fabs(value) >= std::pow(10.0, magnitude + 1))
                --d;
            decimals = qMax(0, d);
        }
    }
    return plainNumber(value, decimals, sep, point);
}

QString formatPattern(double value, const QString &pattern)
{
    if (Chart::isNoValue(value))
        return QString();
    if (isNumberPattern(pattern))
        return formatNumberPattern(value, pattern);
    return formatDate(value, pattern);
}

} // namespace

namespace Chart {

double chartTime(int year, int month, int day, int hour, int minute, double second)
{
    // Months outside 1..12 carry into the year; days, hours and minutes carry through the sums.
    int m0 = month - 1;
    // This is floor division of the zero-based month by 12. E.g. month 14 becomes month 2 of year
    // + 1, and month 0 becomes month 12 of year - 1.
    int y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    m0 -= (y - year) * 12;
    const qint64 days = daysFromCivil(y, m0 + 1, 1) + (day - 1) - kEpochDays;
    // Out-of-range days, hours and minutes are simply added, so day 32 of a month lands in the
    // next month.
    return double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

double chartTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return NoValue;
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Uses the date and time fields exactly as the QDateTime presents them, without a time-zone
    // conversion.
    return chartTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0);
}

QDateTime toDateTime(double t)
{
    Fields f;
    if (!splitTime(t, f))
        return QDateTime();
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.msec));
}

int getChartYMD(double t)
{
    Fields f;
    if (!splitTime(t, f))
        return 0;
    return f.year * 10000 + f.month * 100 + f.day;
}

int getChartWeekDay(double t)
{
    if (isNoValue(t))
        return 0;
    // 0001-01-01 was a Monday.
    const qint64 days = qint64(std::floor(t / 86400.0));
    // Day 0 is a Monday, so adding 1 numbers the days Sunday = 0 to Saturday = 6. The double
    // modulo keeps negative days in range. E.g. days = -1 gives 0, a Sunday.
    return int(((days + 1) % 7 + 7) % 7);
}

// Returns a fractional index: where value falls between the two entries around it, clamped to 0
// and n - 1, or -1 when there is no data. a must be ascending. E.g. for a = {10, 20, 40} and value
// 30, lo = 1 and hi = 2, giving 1.5.
double bSearch(const double *a, int n, double value)
{
    if (!a || n <= 0)
        return -1;
    if (value <= a[0])
        return 0;
    if (value >= a[n - 1])
        return n - 1;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (a[mid] <= value)
            lo = mid;
        else
            hi = mid;
    }
    const double span = a[hi] - a[lo];
    // Equal neighbours give lo instead of a division by zero.
    return span > 0 ? lo + (value - a[lo]) / span : lo;
}

double bSearch(const QVector<double> &a, double value)
{
    return bSearch(a.constData(), a.size(), value);
}

// Without a '{', the whole format is one pattern. Otherwise '{value}' uses the default pattern and
// '{value|p}' uses pattern p. Other braces, and a '{value' with no closing brace, are kept as
// written. E.g. 'Price {value|2}' on 3.14159 gives 'Price 3.14'.
QString formatValue(double value, const QString &format)
{
    if (!format.contains(QLatin1Char('{')))
        return formatPattern(value, format);
    QString out;
    int i = 0;
    while (i < format.size()) {
        const int open = format.indexOf(QLatin1String("{value"), i);
        if (open < 0) {
            out += format.mid(i);
            break;
        }
        const int close = format.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            out += format.mid(i);
            break;
        }
        out += format.mid(i, open - i);
        // 6 is the length of '{value'.
        const QString field = format.mid(open + 6, close - open - 6);
        if (field.isEmpty())
            out += formatPattern(value, QString());
        else if (field.startsWith(QLatin1Char('|')))
            out += formatPattern(value, field.mid(1));
        else
            out += format.mid(open, close - open + 1); // not a value field: keep as written
        i = close + 1;
    }
    return out;
}

QString formatNumber(double value, int decimals)
{
    if (isNoValue(value))
        return QString();
    return plainNumber(value, decimals, QChar(), QChar());
}

// Colours are packed as 0xAARRGGBB, where the top byte is transparency: 0 is opaque and 0xFF is
// fully clear. Plain 0xRRGGBB values are therefore opaque. DefaultColor maps to an invalid QColor.
QColor toQColor(int color)
{
    if (color == DefaultColor)
        return QColor();
    const quint32 c = quint32(color);
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), 255 - int((c >> 24) & 0xFF));
}

QColor toQColor(int color, const QColor &fallback)
{
    return color == DefaultColor ? fallback : toQColor(color);
}

int fromQColor(const QColor &c)
{
    if (!c.isValid())
        return DefaultColor;
    return int((quint32(255 - c.alpha()) << 24) | (quint32(c.red()) << 16) | (quint32(c.green()) << 8) |
               quint32(c.blue()));
}

// The name is trimmed, lower-cased and stripped of a font-file extension. A style suffix on a
// known file name, or the words ' bold' and ' italic', set the style. The family is then the first
// installed candidate of a matching group, or the last one in the group when none is installed.
// E.g. 'arialbd.ttf' resolves as the sans group in bold.
QFont font(const QString &name, double size)
{
    static QMutex mutex;
    static QHash<QString, QString> familyOf;
    static QStringList installed;

    QString key = name.trimmed().toLower();
    bool bold = false, italic = false;
    QString base = key;
    for (const char *ext : {".ttf", ".ttc", ".otf"})
        if (base.endsWith(QLatin1String(ext)))
            base.chop(4);
    // Windows file names carry the style in a suffix: arialbd (bold), ariali (italic), arialbi / z (both).
    static const QRegularExpression styled(
        QStringLiteral("^(arial|times|cour|verdana|tahoma|georgia|calibri|segoeui|simsun|msyh)(bd|bi|i|z)$"));
    const QRegularExpressionMatch m = styled.match(base);
    if (m.hasMatch()) {
        const QString suffix = m.captured(2);
        bold = suffix != QLatin1String("i");
        italic = suffix == QLatin1String("i") || suffix == QLatin1String("bi") || suffix == QLatin1String("z");
        base = m.captured(1);
    }
    if (base.contains(QLatin1String(" bold")))
        bold = true;
    if (base.contains(QLatin1String(" italic")))
        italic = true;

    QString family;
    {
        // The cache and the installed-family list are shared by all callers, so lookups are
        // serialized.
        QMutexLocker lock(&mutex);
        auto it = familyOf.find(key);
        if (it != familyOf.end()) {
            family = *it;
        } else {
            // The list of installed families is read once, on the first lookup that misses the
            // cache.
            if (installed.isEmpty())
                installed = QFontDatabase().families();
            auto pick = [&](const QStringList &candidates) {
                for (const QString &c : candidates)
                    if (installed.contains(c, Qt::CaseInsensitive))
                        return c;
                // With no candidate installed, the last one is named anyway and Qt's own font
                // matching takes over.
                return candidates.last();
            };
            static const char *const cjkHints[] = {"simsun", "simhei", "msyh", "yahei", "mingliu", "kai",
                                                   "song",   "hei",    "wqy",  "cjk",   "fang"};
            bool cjk = false;
            for (const char *h : cjkHints)
                if (base.contains(QLatin1String(h)))
                    cjk = true;
            if (cjk) {
                family = pick({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback"),
                               QStringLiteral("AR PL UMing CN"), QStringLiteral("DejaVu Sans")});
            } else if (base.startsWith(QLatin1String("times"))) {
                family = pick({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"),
                               QStringLiteral("DejaVu Serif")});
            } else if (base.startsWith(QLatin1String("cour"))) {
                family = pick({QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
                               QStringLiteral("DejaVu Sans Mono")});
            } else if (base.isEmpty() || base.startsWith(QLatin1String("arial")) ||
                       base.startsWith(QLatin1String("normal")) || base.startsWith(QLatin1String("verdana")) ||
                       base.startsWith(QLatin1String("tahoma")) || base.startsWith(QLatin1String("helvetica"))) {
                family =
                    pick({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
            } else {
                // An installed family named directly, else the sans family.
                family = installed.contains(name.trimmed(), Qt::CaseInsensitive)
                             ? name.trimmed()
                             : pick({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                     QStringLiteral("DejaVu Sans")});
            }
            // Cached under the full normalised key, so 'arial' and 'arialbd' are resolved and
            // stored separately.
            familyOf.insert(key, family);
        }
    }
    QFont f(family);
    // Converts points to pixels at 96 dpi, with a minimum of 1 px. E.g. size 12 gives 16 px, and
    // size 8 gives 11 px (10.67 rounded).
    f.setPixelSize(qMax(1, int(std::lround(size * 96.0 / 72.0))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace Chart
