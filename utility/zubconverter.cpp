#include "zubconverter.h"

#include <QTextCodec>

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
