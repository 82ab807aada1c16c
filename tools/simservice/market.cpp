/*
 * Generates a reproducible price history for each instrument from a seed, with no stored ticks. A
 * hash of the seed, the instrument and a time index gives each random shock, so any instant can be
 * computed on demand and comes out the same on every request and every run. Levels are layered:
 * each day level is a decaying sum of daily shocks, each day's minutes bridge between two
 * consecutive day levels, and each minute's steps bridge between two minute levels; a level
 * becomes a price as basePrice * exp(level), rounded to the instrument's decimals. setPrice adds
 * per-instrument level offsets that apply from a step onward, and readers take a snapshot of them
 * first. Day levels, day paths and complete bars are cached under m_cacheMutex, and a generation
 * counter keeps bars built from an outdated snapshot out of the cache.
 */
#include "market.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr int64_t kStepsPerMinute = 60000 / Market::kStepMs; // 120
constexpr int64_t kMinutesPerDay = 1440;
constexpr qint64 kEarliest = 946684800000LL; // 2000-01-01: history does not reach further back

// Level of the walk: log price relative to the base price.
constexpr double kDayRevert = 0.98; // the day levels pull back towards the base price
// The weight of day k back is 0.98^k, so summing a fixed window gives any day's level directly
// instead of iterating from some first day.
constexpr int kDayMemory = 250;     // 0.98^250 < 0.01: older days no longer matter
constexpr double kDaySigma = 0.012;
constexpr double kMinuteSigma = 0.0005;
constexpr double kStepSigma = 0.00008;

// A key is (index << 2) | tag, so the step, minute and day streams never draw the same shock for
// the same index.
constexpr uint64_t kTagStep = 0, kTagMinute = 1, kTagDay = 2;

// Mixes all 64 bits so that consecutive keys give unrelated outputs; normal() depends on this to
// turn plain counters into independent shocks.
uint64_t splitmix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Rounds towards minus infinity, unlike C++ division: floorDiv(-1, 1440) is -1 where -1 / 1440 is
// 0, so instants before the epoch fall into the right day and minute.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t b)
{
    // Always in [0, b) for positive b: floorMod(-1, 1440) is 1439.
    return a - floorDiv(a, b) * b;
}

QString hexId(const QString &seed)
{
    // The first 24 hex digits of the MD5 of the seed text, so an instrument keeps the same id
    // across runs.
    return QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5).toHex().left(24));
}

// Turns "09:15-12:00,13:00-16:30" into millisecond-of-day pairs (33300000, 43200000) and
// (46800000, 59400000). A piece without exactly two ends, an end without "hh:mm", or an end before
// its start is dropped, so a range cannot cross midnight.
std::vector<std::pair<int, int>> parseRanges(const QString &text)
{
    std::vector<std::pair<int, int>> out;
    for (const QString &range : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = range.split('-', Qt::SkipEmptyParts);
        if (ends.size() != 2)
            continue;
        auto ms = [](const QString &hhmm) {
            const QStringList p = hhmm.trimmed().split(':');
            return p.size() == 2 ? (p[0].toInt() * 60 + p[1].toInt()) * 60000 : -1;
        };
        const int a = ms(ends[0]), b = ms(ends[1]);
        if (a >= 0 && b >= a)
            out.emplace_back(a, b);
    }
    return out;
}

// Keeps the opening text as given and parses it into ranges once here; the id is derived from
// market and code only.
Instrument make(const char *market, const char *code, const char *name, const char *quotation, const char *intro,
                const char *hours, int decimal, double base, double vol)
{
    Instrument ins;
    ins.market = QString::fromUtf8(market);
    ins.code = QString::fromUtf8(code);
    ins.id = hexId(QStringLiteral("asset:%1:%2").arg(ins.market, ins.code));
    ins.name = QString::fromUtf8(name);
    ins.quotation = QString::fromUtf8(quotation);
    ins.intro = QString::fromUtf8(intro);
    ins.openingtime = QString::fromUtf8(hours);
    ins.decimal = decimal;
    ins.basePrice = base;
    ins.volatility = vol;
    ins.ranges = parseRanges(ins.openingtime);
    return ins;
}

} // namespace

std::vector<Instrument> Market::defaultInstruments()
{
    // Commodities with a daily break, currencies round the clock and an index
    // with a lunch break, so that closed-market paths can be reached at fixed times.
    return {
        make("NYMEX", "CL", "原油", "USOIL", "纽约轻质原油", "00:00-05:00,06:00-23:59", 2, 48.50, 1.2),
        make("COMEX", "GC", "黄金", "XAUUSD", "纽约黄金", "00:00-05:00,06:00-23:59", 2, 1330.00, 0.8),
        make("COMEX", "SI", "白银", "XAGUSD", "纽约白银", "00:00-05:00,06:00-23:59", 3, 19.500, 1.0),
        make("COMEX", "HG", "铜", "COPPER", "纽约铜", "00:00-05:00,06:00-23:59", 4, 2.2150, 1.0),
        make("FX", "EURUSD", "欧元美元", "EURUSD", "欧元兑美元", "00:00-23:59", 5, 1.10850, 0.5),
        make("FX", "GBPUSD", "英镑美元", "GBPUSD", "英镑兑美元", "00:00-23:59", 5, 1.31200, 0.6),
        make("FX", "USDJPY", "美元日元", "USDJPY", "美元兑日元", "00:00-23:59", 3, 102.500, 0.6),
        make("HKEX", "HSI", "恒生指数", "HSI", "香港恒生指数", "09:15-12:00,13:00-16:30", 0, 21850, 0.9),
    };
}

qint64 Market::periodMs(Period p)
{
    switch (p) {
    case Period::Seconds:
        return 1000;
    case Period::Minute1:
        return 60000;
    case Period::Minute5:
        return 300000;
    case Period::Minute15:
        return 900000;
    case Period::Minute30:
        return 1800000;
    case Period::Hour:
        return 3600000;
    case Period::Day:
        return kDayMs;
    }
    // Reached only for a value outside the enum; it is treated as one minute.
    return 60000;
}

bool Market::periodFromPath(const std::string &path, Period &out)
{
    static const std::map<std::string, Period> paths = {
        {"seconds", Period::Seconds},
        {"minutes/1", Period::Minute1},
        {"minutes/5", Period::Minute5},
        {"minutes/15", Period::Minute15},
        {"minutes/30", Period::Minute30},
        {"hours", Period::Hour},
        {"days", Period::Day},
    };
    // Only an exact path matches; on failure out is left unchanged.
    const auto it = paths.find(path);
    if (it == paths.end())
        return false;
    out = it->second;
    return true;
}

// Accepts exactly "listed" or "always"; any other text leaves out unchanged and returns false.
bool Market::hoursFromText(const QString &text, Hours &out)
{
    if (text == QLatin1String("listed"))
        out = Hours::Listed;
    else if (text == QLatin1String("always"))
        out = Hours::AlwaysOpen;
    else
        return false;
    return true;
}

Market::Market(uint64_t seed, std::vector<Instrument> instruments, Hours hours)
    : m_seed(seed), m_hours(hours), m_instruments(std::move(instruments))
{
    for (Instrument &ins : m_instruments) {
        if (hours == Hours::AlwaysOpen) {
            // No ranges: every instant of every day is open, with no gap around midnight.
            ins.ranges.clear();
            ins.openingtime = alwaysOpenText();
        } else if (ins.ranges.empty() && !ins.openingtime.isEmpty()) {
            ins.ranges = parseRanges(ins.openingtime);
        }
    }
}

// Linear search that returns the first match, or -1 when market and code match no instrument.
int Market::find(const QString &market, const QString &code) const
{
    for (size_t i = 0; i < m_instruments.size(); ++i)
        if (m_instruments[i].market == market && m_instruments[i].code == code)
            return int(i);
    return -1;
}

double Market::normal(int i, uint64_t key) const
{
    // Irwin-Hall of four uniforms: close enough to normal for a price walk and cheap.
    const uint64_t h = splitmix(splitmix(m_seed * 0x100000001B3ULL + uint64_t(i) + 1) ^ key);
    double u = 0;
    for (int k = 0; k < 4; ++k)
        u += double((h >> (16 * k)) & 0xFFFF) / 65536.0;
    // Four uniforms in [0, 1) sum to mean 2 and variance 4/12, so subtracting 2 and scaling by the
    // square root of 3 gives unit variance.
    return (u - 2.0) * 1.7320508075688772;
}

double Market::dayLevel(int i, int64_t day) const
{
    const auto key = std::make_pair(i, day);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        const auto it = m_dayLevels.find(key);
        if (it != m_dayLevels.end())
            return it->second;
    }
    const double sigma = kDaySigma * m_instruments[size_t(i)].volatility;
    double level = 0, weight = 1;
    for (int k = 0; k < kDayMemory; ++k) {
        level += weight * sigma * normal(i, (uint64_t(day - k) << 2) | kTagDay);
        weight *= kDayRevert;
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // The whole cache is dropped rather than evicting entries one by one, which bounds memory at
    // the cost of recomputing.
    if (m_dayLevels.size() > 100000)
        m_dayLevels.clear();
    m_dayLevels.emplace(key, level);
    return level;
}

std::shared_ptr<const Market::DayPath> Market::dayPath(int i, int64_t day) const
{
    const auto key = std::make_pair(i, day);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        const auto it = m_dayPaths.find(key);
        if (it != m_dayPaths.end())
            return it->second;
    }
    const double sigma = kMinuteSigma * m_instruments[size_t(i)].volatility;
    // Minute 0 of this day starts at yesterday's day level and minute 1440 ends at today's, so
    // consecutive days join without a jump.
    const double from = dayLevel(i, day - 1), to = dayLevel(i, day);
    auto made = std::make_shared<DayPath>();
    DayPath &path = *made;
    path.minutes.resize(kMinutesPerDay + 1);
    std::vector<double> walk(kMinutesPerDay + 1, 0.0);
    for (int64_t m = 1; m <= kMinutesPerDay; ++m)
        walk[size_t(m)] =
            walk[size_t(m - 1)] + sigma * normal(i, (uint64_t(day * kMinutesPerDay + m - 1) << 2) | kTagMinute);
    // A bridge: the minutes wander freely but meet the day levels at both ends.
    const double gap = walk[kMinutesPerDay] - (to - from);
    for (int64_t m = 0; m <= kMinutesPerDay; ++m)
        path.minutes[size_t(m)] = from + walk[size_t(m)] - gap * double(m) / double(kMinutesPerDay);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_dayPaths.find(key);
    if (it != m_dayPaths.end())
        return it->second; // made meanwhile by another request: the same path
    // The 64 most recently made day paths are kept, oldest out first; callers hold shared
    // pointers, so an evicted path stays valid for a cursor still using it.
    while (m_dayPathOrder.size() >= 64) {
        m_dayPaths.erase(m_dayPathOrder.front());
        m_dayPathOrder.erase(m_dayPathOrder.begin());
    }
    m_dayPathOrder.push_back(key);
    m_dayPaths.emplace(key, made);
    return made;
}

void Market::minuteSteps(int i, int64_t globalMinute, double *levels, DayCursor &cursor) const
{
    const int64_t day = floorDiv(globalMinute, kMinutesPerDay);
    const int64_t m = globalMinute - day * kMinutesPerDay;
    // The cursor keeps the day path between calls, so walking the minutes of one day fetches its
    // path only once.
    if (!cursor.path || cursor.day != day) {
        cursor.path = dayPath(i, day);
        cursor.day = day;
    }
    const DayPath &path = *cursor.path;
    // m is 0 to 1439 and minutes has 1441 entries, so m + 1 is always inside the path.
    const double a = path.minutes[size_t(m)], b = path.minutes[size_t(m + 1)];
    const double sigma = kStepSigma * m_instruments[size_t(i)].volatility;
    levels[0] = 0;
    for (int64_t s = 1; s <= kStepsPerMinute; ++s)
        levels[s] =
            levels[s - 1] + sigma * normal(i, (uint64_t(globalMinute * kStepsPerMinute + s - 1) << 2) | kTagStep);
    // The same bridge as the day path, one level down: step 0 equals minute m's level and the last
    // step equals minute m + 1's.
    const double gap = levels[kStepsPerMinute] - (b - a);
    for (int64_t s = 0; s <= kStepsPerMinute; ++s)
        levels[s] = a + levels[s] - gap * double(s) / double(kStepsPerMinute);
}

// Sums every offset whose step is at or before step, so an offset moves the price from its step
// onward; the early break relies on each list being sorted by step.
double Market::adjustmentAt(const Adjustments &adjustments, int64_t step) const
{
    double sum = 0;
    for (const auto &adj : adjustments) {
        if (adj.first > step)
            break;
        sum += adj.second;
    }
    return sum;
}

double Market::stepLevel(int i, int64_t step, const Adjustments &adjustments) const
{
    double levels[kStepsPerMinute + 1];
    const int64_t gm = floorDiv(step, kStepsPerMinute);
    DayCursor cursor;
    minuteSteps(i, gm, levels, cursor);
    // step - gm * kStepsPerMinute is the step's position within its minute, never negative because
    // gm comes from floorDiv.
    return levels[step - gm * kStepsPerMinute] + adjustmentAt(adjustments, step);
}

Market::Snapshot Market::snapshot(int i) const
{
    // m_mutex is taken before m_cacheMutex, the same order as setPrice into clearBarCache, so the
    // two never wait on each other crosswise.
    std::lock_guard<std::mutex> lock(m_mutex);
    Snapshot snap;
    const auto it = m_adjustments.find(i);
    if (it != m_adjustments.end())
        snap.adjustments = it->second;
    std::lock_guard<std::mutex> cacheLock(m_cacheMutex);
    snap.generation = m_generation;
    return snap;
}

double Market::toPrice(int i, double level) const
{
    const Instrument &ins = m_instruments[size_t(i)];
    const double scale = std::pow(10.0, ins.decimal);
    // Example with 2 decimals: base 48.50 and level 0.01 give 48.50 * 1.01005 = 48.987, rounded to
    // 48.99.
    return std::round(ins.basePrice * std::exp(level) * scale) / scale;
}

int64_t Market::localOffsetMs(qint64 t) const
{
    // The local zone's offset at t in milliseconds, e.g. 28800000 for UTC+8; opening hours and bar
    // boundaries are local times.
    return int64_t(QDateTime::fromMSecsSinceEpoch(t).offsetFromUtc()) * 1000;
}

bool Market::openAtTimeOfDay(const Instrument &ins, int64_t tod) const
{
    // No ranges means open at every instant. Range ends are inclusive.
    if (ins.ranges.empty())
        return true;
    for (const auto &r : ins.ranges)
        if (r.first <= tod && tod <= r.second)
            return true;
    return false;
}

bool Market::isOpen(int i, qint64 t) const
{
    if (i < 0 || size_t(i) >= m_instruments.size())
        return false;
    // The time of day is local: t plus the offset, taken modulo one day.
    return openAtTimeOfDay(m_instruments[size_t(i)], floorMod(t + localOffsetMs(t), kDayMs));
}

// Returns t when open, otherwise the end of the latest range before t. For the
// 09:15-12:00,13:00-16:30 hours, 12:30 gives 12:00 of the same day, and 08:00 finds no earlier end
// today, so it goes back to 16:30 of the day before.
qint64 Market::lastOpenTime(int i, qint64 t) const
{
    const Instrument &ins = m_instruments[size_t(i)];
    if (ins.ranges.empty())
        return t;
    const int64_t tod = floorMod(t + localOffsetMs(t), kDayMs);
    if (openAtTimeOfDay(ins, tod))
        return t;
    int64_t best = -1, lastEnd = 0;
    for (const auto &r : ins.ranges) {
        if (r.second < tod)
            best = std::max<int64_t>(best, r.second);
        lastEnd = std::max<int64_t>(lastEnd, r.second);
    }
    if (best >= 0)
        return t - (tod - best);
    return t - tod - (kDayMs - lastEnd);
}

qint64 Market::barStart(Period p, qint64 t) const
{
    const qint64 len = periodMs(p);
    const int64_t off = localOffsetMs(t);
    // Boundaries are aligned in local time: with UTC+8, a day bar for 10:00 local starts at local
    // midnight, which is 16:00 UTC of the previous day.
    return floorDiv(t + off, len) * len - off;
}

// Both step0 and step1 are included; steps at closed instants are left out, and agg.any stays
// false when none is open.
Market::Agg Market::aggregate(int i, int64_t step0, int64_t step1, const Adjustments &adjustments) const
{
    Agg agg;
    if (step1 < step0)
        return agg;
    const Instrument &ins = m_instruments[size_t(i)];
    // The offset at step0 is used for the whole span.
    const int64_t off = localOffsetMs(step0 * kStepMs);
    const bool adjusted = !adjustments.empty();
    double levels[kStepsPerMinute + 1];
    DayCursor cursor;
    for (int64_t gm = floorDiv(step0, kStepsPerMinute); gm <= floorDiv(step1, kStepsPerMinute); ++gm) {
        const int64_t first = std::max(step0, gm * kStepsPerMinute);
        const int64_t last = std::min(step1, gm * kStepsPerMinute + kStepsPerMinute - 1);
        // Skip whole closed minutes before generating their steps.
        const int64_t todFirst = floorMod(first * kStepMs + off, kDayMs);
        const int64_t todLast = floorMod(last * kStepMs + off, kDayMs);
        bool allOpen = ins.ranges.empty(), anyOpen = allOpen;
        for (const auto &r : ins.ranges) {
            // allOpen means one range holds the whole minute, so its steps need no check one by
            // one.
            if (r.first <= todFirst && todLast <= r.second && todFirst <= todLast)
                allOpen = anyOpen = true;
            if (r.first <= todLast && todFirst <= r.second)
                anyOpen = true;
        }
        // A minute whose first and last step lie on either side of midnight is never skipped here;
        // its steps are checked one by one instead.
        if (!anyOpen && todFirst <= todLast)
            continue;
        minuteSteps(i, gm, levels, cursor);
        for (int64_t g = first; g <= last; ++g) {
            if (!allOpen && !openAtTimeOfDay(ins, floorMod(g * kStepMs + off, kDayMs)))
                continue;
            double level = levels[g - gm * kStepsPerMinute];
            if (adjusted)
                level += adjustmentAt(adjustments, g);
            if (!agg.any) {
                agg.any = true;
                agg.open = agg.high = agg.low = level;
            }
            agg.high = std::max(agg.high, level);
            agg.low = std::min(agg.low, level);
            agg.close = level;
            agg.lastStep = g;
        }
    }
    return agg;
}

double Market::priceAt(int i, qint64 t) const
{
    if (i < 0 || size_t(i) >= m_instruments.size())
        return 0;
    // A closed market reports the price of its last open instant.
    return toPrice(i, stepLevel(i, floorDiv(lastOpenTime(i, t), kStepMs), snapshot(i).adjustments));
}

Bar Market::latest(int i, qint64 now, double *value) const
{
    Bar bar;
    if (i < 0 || size_t(i) >= m_instruments.size())
        return bar;
    const Snapshot snap = snapshot(i);
    const qint64 te = lastOpenTime(i, now);
    const int64_t g = floorDiv(te, kStepMs);
    bar.start = barStart(Period::Minute1, te);
    // The ceiling of bar.start over kStepMs, i.e. the first step at or after the bar's start, so
    // the bar covers its own steps only.
    const Agg agg = aggregate(i, floorDiv(bar.start + kStepMs - 1, kStepMs), g, snap.adjustments);
    const double level = stepLevel(i, g, snap.adjustments);
    if (value)
        *value = toPrice(i, level);
    bar.lastTick = g * kStepMs;
    if (agg.any) {
        bar.open = toPrice(i, agg.open);
        bar.high = toPrice(i, agg.high);
        bar.low = toPrice(i, agg.low);
        bar.close = toPrice(i, agg.close);
    } else {
        // With no open step in the minute so far, the bar is flat at the current price.
        bar.open = bar.high = bar.low = bar.close = toPrice(i, level);
    }
    return bar;
}

std::vector<Bar> Market::bars(int i, Period p, qint64 from, qint64 to, int limit) const
{
    std::vector<Bar> out;
    if (i < 0 || size_t(i) >= m_instruments.size() || limit <= 0 || to < from)
        return out;
    // Built without holding a lock: a long history must not hold up the latest prices.
    // The cache takes a bar only while no price was set since the snapshot.
    const Snapshot snap = snapshot(i);
    const qint64 len = periodMs(p);
    from = std::max(from, kEarliest);
    // The walk runs from the newest bar backwards, so the output is newest first and holds at most
    // limit bars.
    qint64 bs = barStart(p, lastOpenTime(i, to));
    for (int guard = 0; int(out.size()) < limit && bs >= from && guard < 1000000; ++guard) {
        const qint64 be = bs + len;
        // Only a bar that ended by to is cached, since a bar still running changes with each step.
        const bool complete = be - 1 <= to;
        const auto key = std::make_tuple(i, int(p), bs);
        Bar bar;
        bool found = false;
        if (complete) {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            const auto it = m_barCache.find(key);
            // A cached bar counts only while no setPrice or adjustment change bumped the
            // generation since the snapshot.
            if (it != m_barCache.end() && m_generation == snap.generation) {
                bar = it->second;
                found = true;
            }
        }
        if (!found) {
            const Agg agg = aggregate(i, floorDiv(bs + kStepMs - 1, kStepMs), floorDiv(std::min(be - 1, to), kStepMs),
                                      snap.adjustments);
            if (agg.any) {
                bar.start = bs;
                bar.lastTick = agg.lastStep * kStepMs;
                bar.open = toPrice(i, agg.open);
                bar.high = toPrice(i, agg.high);
                bar.low = toPrice(i, agg.low);
                bar.close = toPrice(i, agg.close);
                found = true;
                std::lock_guard<std::mutex> lock(m_cacheMutex);
                if (complete && m_generation == snap.generation) {
                    if (m_barCache.size() > 200000)
                        m_barCache.clear();
                    m_barCache.emplace(key, bar);
                }
            }
        }
        // A bar with no open step is left out rather than sent empty.
        if (found)
            out.push_back(bar);
        // Jump straight over closed hours to the bar of the previous open instant.
        const qint64 prev = lastOpenTime(i, bs - 1);
        // prev can fall below kEarliest, which ends the walk; the guard also bounds the loop at
        // one million bars.
        if (prev < kEarliest)
            break;
        bs = barStart(p, prev);
    }
    return out;
}

bool Market::setPrice(int i, qint64 t, double price)
{
    // !(price > 0) also rejects NaN.
    if (i < 0 || size_t(i) >= m_instruments.size() || !(price > 0) || !std::isfinite(price))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Instrument &ins = m_instruments[size_t(i)];
    const double scale = std::pow(10.0, ins.decimal);
    const double target = std::round(price * scale) / scale;
    // Rounding can reach zero, e.g. 0.001 with 2 decimals, which is refused like a non-positive
    // price.
    if (!(target > 0))
        return false;
    const int64_t g = floorDiv(lastOpenTime(i, t), kStepMs);
    auto &adj = m_adjustments[i];
    // The offset that makes the level at g, with all earlier offsets included, equal log(target /
    // base), so toPrice then returns exactly target at that step.
    const double delta = std::log(target / ins.basePrice) - stepLevel(i, g, adj);
    // The first entry at or after step g; an entry already at g is merged so that each step
    // appears at most once.
    auto pos = std::lower_bound(adj.begin(), adj.end(), std::make_pair(g, -HUGE_VAL));
    if (pos != adj.end() && pos->first == g)
        pos->second += delta;
    else
        adj.insert(pos, std::make_pair(g, delta));
    // Called with m_mutex held, so no snapshot can take the new offsets with the old generation.
    clearBarCache();
    return true;
}

void Market::clearAdjustments()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_adjustments.clear();
    clearBarCache();
}

void Market::clearBarCache()
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Bumping the generation also stops a bars() call that is running on an earlier snapshot from
    // caching what it built.
    ++m_generation;
    m_barCache.clear();
}

std::map<int, std::vector<std::pair<int64_t, double>>> Market::adjustments() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_adjustments;
}

void Market::setAdjustments(const std::map<int, std::vector<std::pair<int64_t, double>>> &adj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_adjustments = adj;
    for (auto &kv : m_adjustments)
        std::sort(kv.second.begin(), kv.second.end());
    clearBarCache();
}

} // namespace sim
