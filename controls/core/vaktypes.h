#ifndef VAKTYPES_H
#define VAKTYPES_H

// Value types shared by the client core and the screens. Each is an int on the wire
// and in the records, and callers pass plain numbers as often as named values, so the
// type names are int aliases and the named values plain constants.

#include <QtGlobal>

// Edition id; -999 marks "no edition override".
using VakSystem = qint32;
enum VakSystems : qint32
{
    VakSystemNone = -999,
    VakSystemTest = 210206,
};

// Index 0-9 of a feature flag in an edition's flag string.
using SystemProperty = int;
enum SystemProperties : int
{
    SystemPropertyResizableMain = 0,
    SystemPropertyTopFundsVisible = 1,
    SystemPropertyBottomFundsVisible = 2,
    SystemPropertyPositionIcons = 3,
    SystemPropertyFundsButton = 4,
    SystemPropertyWeChatPay = 5,
    SystemPropertyChartZoom = 6,
    SystemPropertyRegisterInClient = 7,
    SystemPropertyShowSimulateRegister = 8,
    SystemPropertySimulateRegisterInClient = 9,
};

// Kind of an operation-log record.
using VakLogType = qint32;
enum VakLogTypes : qint32
{
    VakLogSystemInfo = 0,
    VakLogUserOperation = 1,
    VakLogDebugInfo = 2,
};

// Display currency.
using VakMoneyType = int;
enum VakMoneyTypes : int
{
    VakMoneyRMB = 0,
    VakMoneyHKD = 1,
    VakMoneyUSD = 2,
};

// Period of a price-history bar.
using QouteTimeType = int;
enum QouteTimeTypes : int
{
    QouteTimeSeconds = 0,
    QouteTimeMinute1 = 1,
    QouteTimeMinute5 = 2,
    QouteTimeMinute15 = 3,
    QouteTimeMinute30 = 4,
    QouteTimeHour = 5,
    QouteTimeDay = 6,
};

// Trading mode; -1 in an order query means every mode.
using PlayType = int;
enum PlayTypes : int
{
    PlayTypeAll = -1,
    PlayTypeShortTerm = 0,
    PlayTypeLongTerm = 1,
    PlayTypeSixtySeconds = 2,
    PlayTypeOneTouch = 3,
};

using ChartType = int;
enum ChartTypes : int
{
    ChartTypeCandle = 0,
    ChartTypeLine = 1,
};

// Page of the bottom tab area.
using FormBtnTypes = int;
enum FormBtnTypeValues : int
{
    FormBtnPositions = 0,
    FormBtnTodayDeals = 1,
    FormBtnHistoryOrders = 2,
    FormBtnAssets = 3,
    FormBtnFundFlow = 4,
    FormBtnDeposit = 5,
    FormBtnAccount = 6,
    FormBtnNotices = 7,
};

// Order states of the server.
using OrderStatus = int;
enum OrderStatusValues : int
{
    OrderStatusFailed = -1,
    OrderStatusConfirming = 0,
    OrderStatusOpen = 1,
    OrderStatusSettling = 11,
    OrderStatusSelling = 12,
    OrderStatusSettled = 110,
    OrderStatusSoldEarly = 120,
};

// Kinds of fund-flow entries.
using BooksType = int;
enum BooksTypeValues : int
{
    BooksWithdrawal = 1,
    BooksDeposit = 2,
    BooksOrderOpened = 3,
    BooksProfitLoss = 4,
    BooksCredit = 6,
    BooksHandlingFee = 8,
};

#endif // VAKTYPES_H
