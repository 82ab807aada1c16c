// The simulated market: a seeded random walk per instrument that is a pure
// function of time, so the latest prices and the history bars of every period
// come from one price path, at any clock setting, without storing ticks.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace sim {

// The history periods, numbered as the client numbers them.
enum class Period
{
    Seconds = 0,
    Minute1 = 1,
    Minute5 = 2,
    Minute15 = 3,
    Minute30 = 4,
    Hour = 5,
    Day = 6
};

struct Instrument
{
    QString id; // 24 hex digits, the asset's _id
    QString market;
    QString code;
    QString name;
    QString quotation; // short display code
    QString intro;
    QString openingtime; // "hh:mm-hh:mm[,hh:mm-hh:mm...]" in local time, ends inclusive
    int decimal = 2;
    double basePrice = 1.0;
    double volatility = 1.0;                 // scales every level of the walk
    std::vector<std::pair<int, int>> ranges; // opening ranges in ms since local midnight
};

struct Bar
{
    qint64 start = 0;    // ms since the epoch, bar start (local alignment)
    qint64 lastTick = 0; // time of the newest tick inside the bar
    double open = 0, high = 0, low = 0, close = 0;
};

class Market
{
public:
    static constexpr qint64 kStepMs = 500; // the price moves at most twice a second

    // Trading hours: as each instrument lists them, or round the clock for every instrument,
    // so that a test or a demonstration can trade at any hour of the day.
    enum class Hours
    {
        Listed,
        AlwaysOpen
    };
    // The text an instrument reports as its trading hours when the market is always open.
    static QString alwaysOpenText() { return QStringLiteral("00:00-23:59"); }
    // "listed" or "always"; false for any other text.
    static bool hoursFromText(const QString &text, Hours &out);

    explicit Market(uint64_t seed = 1, std::vector<Instrument> instruments = defaultInstruments(),
                    Hours hours = Hours::Listed);

    static std::vector<Instrument> defaultInstruments();
    static qint64 periodMs(Period p);
    static bool periodFromPath(const std::string &path, Period &out);

    const std::vector<Instrument> &instruments() const { return m_instruments; }
    int find(const QString &market, const QString &code) const; // -1 when unknown
    uint64_t seed() const { return m_seed; }
    Hours hours() const { return m_hours; }

    bool isOpen(int i, qint64 t) const;
    // The latest instant at or before t at which the instrument trades (t itself when open).
    qint64 lastOpenTime(int i, qint64 t) const;

    // Price of the last tick at or before t, rounded to the instrument's decimals;
    // a closed market keeps the price of its last open tick.
    double priceAt(int i, qint64 t) const;
    // The latest tick at or before now and the one-minute bar it belongs to.
    Bar latest(int i, qint64 now, double *value) const;
    // Bars whose start lies in [from, to], the bar holding `to` cut at `to`,
    // newest first, at most `limit`; periods without a tick have no bar.
    std::vector<Bar> bars(int i, Period p, qint64 from, qint64 to, int limit) const;

    // Moves the path so that the price at t becomes `price`; later prices walk on from there.
    bool setPrice(int i, qint64 t, double price);
    void clearAdjustments();

    // Adjustments are the only state besides the seed (saved with the service's state).
    std::map<int, std::vector<std::pair<int64_t, double>>> adjustments() const;
    void setAdjustments(const std::map<int, std::vector<std::pair<int64_t, double>>> &adj);

private:
    struct DayPath
    {
        std::vector<double> minutes; // 1441 log levels, pinned to the day levels at both ends
    };
    struct Agg
    {
        bool any = false;
        double open = 0, high = 0, low = 0, close = 0;
        int64_t lastStep = 0;
    };

    using Adjustments = std::vector<std::pair<int64_t, double>>;
    // One instrument's adjustments as a request found them, and the bar cache's generation then.
    struct Snapshot
    {
        Adjustments adjustments;
        uint64_t generation = 0;
    };
    // The day path a run of minutes is on, kept while the run stays on that day.
    struct DayCursor
    {
        std::shared_ptr<const DayPath> path;
        int64_t day = 0;
    };

    // The price path is computed without holding a lock; only the caches and the
    // adjustments are guarded, each for a moment.
    double normal(int i, uint64_t key) const;
    double dayLevel(int i, int64_t day) const;
    std::shared_ptr<const DayPath> dayPath(int i, int64_t day) const;
    void minuteSteps(int i, int64_t globalMinute, double *levels /*121*/, DayCursor &cursor) const;
    double stepLevel(int i, int64_t step, const Adjustments &adjustments) const;
    double adjustmentAt(const Adjustments &adjustments, int64_t step) const;
    Snapshot snapshot(int i) const;
    void clearBarCache(); // after the adjustments changed
    Agg aggregate(int i, int64_t step0, int64_t step1,
                  const Adjustments &adjustments) const; // inclusive, open steps only
    double toPrice(int i, double level) const;
    int64_t localOffsetMs(qint64 t) const;
    bool openAtTimeOfDay(const Instrument &ins, int64_t tod) const;
    qint64 barStart(Period p, qint64 t) const;

    uint64_t m_seed;
    Hours m_hours;
    std::vector<Instrument> m_instruments;

    mutable std::mutex m_mutex;      // guards the adjustments; taken before m_cacheMutex
    mutable std::mutex m_cacheMutex; // guards the caches and their generation
    mutable uint64_t m_generation = 0;
    mutable std::map<std::pair<int, int64_t>, double> m_dayLevels;
    mutable std::map<std::pair<int, int64_t>, std::shared_ptr<const DayPath>> m_dayPaths;
    mutable std::vector<std::pair<int, int64_t>> m_dayPathOrder;          // oldest first, for eviction
    mutable std::map<std::tuple<int, int, qint64>, Bar> m_barCache;       // completed bars
    std::map<int, std::vector<std::pair<int64_t, double>>> m_adjustments; // step -> added log level
};

} // namespace sim
