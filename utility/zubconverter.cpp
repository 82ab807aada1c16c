#include "zubconverter.h"

#include <QTextCodec>

#include <cmath>

namespace {

QTextCodec *gb18030()
{
    return QTextCodec::codecForName("GB18030");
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
