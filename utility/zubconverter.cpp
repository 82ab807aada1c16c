#include "zubconverter.h"

#include <QLocale>
#include <QTextCodec>

#include <algorithm>
#include <cmath>

namespace {

QTextCodec *gb18030()
{
    return QTextCodec::codecForName("GB18030");
}

// A finite double as the decimal it is written as (its shortest round-trip text): sign,
// mantissa (at most 17 digits) and the power of ten of its last digit.
struct Decimal
{
    bool negative = false;
    quint64 mantissa = 0;
    qint64 exponent = 0;
};

Decimal shortestDecimal(double x)
{
    Decimal d;
    // Money and rates mostly have a few decimals: the fewest digits after the point that read back
    // as x are then its shortest text, found without formatting it. Below 10^15 the scaled value's
    // rounding is exact, so the integer found is the decimal's own.
    const double magnitude = std::fabs(x);
    double ten = 1;
    for (int k = 0; k <= 8 && magnitude * ten < 1e15; ++k, ten *= 10) {
        const double scaled = std::round(magnitude * ten);
        if (scaled / ten == magnitude) {
            d.negative = std::signbit(x);
            d.mantissa = quint64(scaled);
            d.exponent = -k;
            return d;
        }
    }
    const QString text = QString::number(x, 'e', QLocale::FloatingPointShortest);
    const QChar *c = text.constData();
    const QChar *const end = c + text.size();
    if (c != end && (*c == QLatin1Char('-') || *c == QLatin1Char('+')))
        d.negative = *c++ == QLatin1Char('-');
    bool afterPoint = false;
    for (; c != end; ++c) {
        if (*c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c->isDigit()) {
            d.mantissa = d.mantissa * 10 + quint64(c->unicode() - '0');
            if (afterPoint)
                --d.exponent;
        } else {
            break;
        }
    }
    if (c != end && (*c == QLatin1Char('e') || *c == QLatin1Char('E')))
        d.exponent += QStringView(c + 1, end).toString().toInt(); // "+05", "-300"
    return d;
}

// The decimal digits of a x b, both below 10^17, most significant first, without leading zeros;
// returns their count.
int productDigits(quint64 a, quint64 b, char *digits)
{
    constexpr quint64 base = 1000000000;
    const quint64 a1 = a / base, a0 = a % base, b1 = b / base, b0 = b % base;
    // Limbs of nine digits, lowest first; each partial sum stays far below 2^64.
    quint64 limbs[4] = {a0 * b0, a1 * b0 + a0 * b1, a1 * b1, 0};
    for (int i = 0; i < 3; ++i) {
        limbs[i + 1] += limbs[i] / base;
        limbs[i] %= base;
    }
    char all[36];
    for (int i = 0; i < 4; ++i) {
        quint64 limb = limbs[i];
        for (int k = 0; k < 9; ++k) {
            all[35 - 9 * i - k] = char('0' + limb % 10);
            limb /= 10;
        }
    }
    int first = 0;
    while (first < 36 && all[first] == '0')
        ++first;
    std::copy(all + first, all + 36, digits);
    return 36 - first;
}

} // namespace

ZubConverter::ZubConverter() {}

QByteArray ZubConverter::intToByte(int value)
{
    const quint32 bits = static_cast<quint32>(value);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

int ZubConverter::bytesToInt(QByteArray bytes)
{
    quint32 bits = 0;
    const int count = qMin(bytes.size(), 4);
    for (int i = 0; i < count; ++i)
        bits |= static_cast<quint32>(static_cast<quint8>(bytes.at(i))) << (8 * i);
    return static_cast<int>(bits);
}

double ZubConverter::Round(double x, short decimals)
{
    // Prices mostly arrive with no more decimals than they are rounded to. Such an x is the
    // double nearest to k / 10^decimals, and as its spacing is far below 10^-decimals the text
    // would read k / 10^decimals again: x itself, found without formatting (k / p is correctly
    // rounded, both being exact). Anything else takes the text way, zeros too (the text decides
    // their sign).
    static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals >= 0 && decimals <= 8 && x != 0.0 && std::isfinite(x)) {
        const double p = powers[decimals];
        // Below 1e15 units of the last digit, the spacing of doubles is under one unit.
        if (std::fabs(x) * p < 1e15 && std::nearbyint(x * p) / p == x)
            return x;
    }
    return QString::number(x, 'f', decimals).toDouble();
}

double ZubConverter::Round2(double x, short decimals)
{
    return Round(x, decimals);
}

double ZubConverter::chargeRounded(double amount, double rate, int rateScale)
{
    const auto plain = [=] { return amount * rate / std::pow(10.0, rateScale); };
    if (!std::isfinite(amount) || !std::isfinite(rate))
        return plain();
    const Decimal a = shortestDecimal(amount);
    const Decimal r = shortestDecimal(rate);
    char product[36];
    const int size = productDigits(a.mantissa, r.mantissa, product);
    if (size == 0)
        return 0.0;
    // The product counts in units of 10^shift cents.
    const qint64 shift = a.exponent + r.exponent - qint64(rateScale) + 2;
    const qint64 kept = size + shift; // digits of whole cents
    // Up to 15 digits of cents a double holds exactly, so cents / 100 is the double nearest the fee.
    if (kept > 15)
        return plain();
    qint64 cents = 0;
    for (qint64 k = 0; k < kept; ++k)
        cents = cents * 10 + (k < size ? product[k] - '0' : 0);
    // Half up: the first digit cut decides, as every digit is exact.
    if (kept >= 0 && kept < size && product[kept] >= '5')
        ++cents;
    if (cents == 0)
        return 0.0;
    return (a.negative != r.negative ? -cents : cents) / 100.0;
}

double ZubConverter::fixedCharge(double figure)
{
    const double fee = chargeRounded(figure, 1, 0);
    return std::isfinite(fee) && fee > 0 ? fee : 0.0;
}

QString ZubConverter::GBK2UTF8(const QString &text)
{
    QTextCodec *codec = gb18030();
    if (!codec)
        return text;
    return codec->toUnicode(codec->fromUnicode(text));
}

QString ZubConverter::UTF82GBK(const QString &text)
{
    QTextCodec *codec = gb18030();
    if (!codec)
        return text;
    return codec->toUnicode(QTextCodec::codecForLocale()->fromUnicode(text));
}

std::string ZubConverter::gbk2utf8(const QString &text)
{
    return GBK2UTF8(text).toUtf8().toStdString();
}

QString ZubConverter::utf82gbk(const std::string &bytes)
{
    return UTF82GBK(QString::fromStdString(bytes));
}
