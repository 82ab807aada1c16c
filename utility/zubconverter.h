#ifndef ZUBCONVERTER_H
#define ZUBCONVERTER_H

#include "zublib_global.h"

#include <QByteArray>
#include <QString>
#include <string>

// Integer/byte conversions, decimal rounding and GB18030 text passes.
class ZUBLIB_EXPORT ZubConverter
{
public:
    ZubConverter();

    // 4 bytes, lowest byte first.
    static QByteArray intToByte(int value);
    // The first min(size, 4) bytes, lowest first, read unsigned; empty gives 0.
    static int bytesToInt(QByteArray bytes);
    // x formatted with 'decimals' digits after the point and read back, so the result is the
    // double nearest to the decimal text (Round(2.675, 2) is 2.67).
    static double Round(double x, short decimals);
    static double Round2(double x, short decimals);
    // A fee or charge in whole cents: the exact decimal value of amount x rate / 10^rateScale
    // (rateScale 2 for a percentage, 0 for a fraction), rounded half up (away from zero) to the
    // cent. Each double counts as the decimal it is written as, its shortest round-trip text, so
    // 1.5 % of 103 is 1.545 and gives 1.55, where the binary product lies just below the half.
    // Inputs that are not finite, and fees beyond what a double holds to the cent (about 10^13),
    // give the plain double product instead.
    static double chargeRounded(double amount, double rate, int rateScale);
    // A fixed fee in whole cents: the operator's figure rounded as chargeRounded rounds (1.545 is
    // 1.55). A figure below zero or not finite is no fee.
    static double fixedCharge(double figure);
    // text encoded to GB18030 and decoded again.
    static QString GBK2UTF8(const QString &text);
    // text encoded in the locale's 8-bit encoding, those bytes decoded as GB18030.
    static QString UTF82GBK(const QString &text);
    static std::string gbk2utf8(const QString &text);
    static QString utf82gbk(const std::string &bytes);
};

#endif // ZUBCONVERTER_H
