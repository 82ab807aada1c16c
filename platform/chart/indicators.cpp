#include "indicators.h"

#include "chartdefs.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using Chart::NoValue;

namespace {

using Vec = QVector<double>;

// Chart::hasValue and std::isfinite written with & instead of &&, so that loops over them keep no
// branch and run in vector registers; the results are the same.
inline bool valued(double v)
{
    return (v < 1.6e308) & (v > -1.6e308);
}

inline bool finiteValue(double v)
{
    return std::fabs(v) <= DBL_MAX;
}

// An array of n whose every slot the caller writes (QVector's fill loop is left out).
Vec filledLater(int n)
{
    return Vec(qMax(0, n));
}

Vec noValues(int n)
{
    Vec out = filledLater(n);
    std::fill(out.data(), out.data() + out.size(), NoValue);
    return out;
}

// An array of n with no value before `first`; the caller writes every slot from there on.
Vec noValuesBefore(int n, int first)
{
    Vec out = filledLater(n);
    std::fill(out.data(), out.data() + qBound(0, first, out.size()), NoValue);
    return out;
}

// The slots of n where every input has a value: every slot (`all`, the usual case, which costs
// no copies) or the listed ones.
struct Slots
{
    int n = 0;
    bool all = true;
    // Slots first .. n - 1 without a list: the usual shape of an indicator's output, whose first
    // slots have no value while its windows fill (only when !all).
    bool tail = false;
    int first = 0;
    QVector<int> idx; // only when !all and !tail
    int count() const { return all ? n : tail ? n - first : idx.size(); }
};

// The first slot below n where x has no value; n when there is none. Blocks of eight are tested
// without an early exit, so the scan runs in vector registers.
int firstGap(const double *x, int n)
{
    int i = 0;
#ifdef __SSE2__
    // The compiler keeps this test scalar; written out it takes a third of the time.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m128d limit = _mm_set1_pd(1.6e308); // hasValue; NaN compares false
    for (; i + 8 <= n; i += 8) {
        __m128d ok = _mm_cmplt_pd(_mm_and_pd(_mm_loadu_pd(x + i), magnitude), limit);
        ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_and_pd(_mm_loadu_pd(x + i + 2), magnitude), limit));
        ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_and_pd(_mm_loadu_pd(x + i + 4), magnitude), limit));
        ok = _mm_and_pd(ok, _mm_cmplt_pd(_mm_and_pd(_mm_loadu_pd(x + i + 6), magnitude), limit));
        if (_mm_movemask_pd(ok) != 3)
            break;
    }
#else
    for (; i + 8 <= n; i += 8) {
        bool ok = true;
        for (int k = 0; k < 8; ++k)
            ok &= std::fabs(x[i + k]) < 1.6e308; // hasValue, NaN included
        if (!ok)
            break;
    }
#endif
    for (; i < n; ++i)
        if (!valued(x[i]))
            return i;
    return n;
}

Slots validSlots(const std::vector<const Vec *> &inputs)
{
    Slots s;
    s.n = -1;
    for (const Vec *v : inputs)
        s.n = s.n < 0 ? v->size() : qMin(s.n, v->size());
    s.n = qMax(0, s.n);
    const int n = s.n;
    int gap = n;
    for (const Vec *v : inputs)
        gap = firstGap(v->constData(), gap);
    if (gap == n)
        return s;
    s.all = false;
    if (gap == 0) {
        // No value at first: when every slot from the first with values on has them, the slots
        // are that tail.
        auto allHave = [&](int i) {
            for (const Vec *v : inputs)
                if (!valued(v->constData()[i]))
                    return false;
            return true;
        };
        int lead = 0;
        while (lead < n && !allHave(lead))
            ++lead;
        int end = n;
        for (const Vec *v : inputs)
            end = lead + firstGap(v->constData() + lead, end - lead);
        if (end == n) {
            s.tail = true;
            s.first = lead;
            return s;
        }
    }
    s.idx.resize(n);
    int *out = s.idx.data();
    int k = 0;
    for (int i = 0; i < gap; ++i)
        out[k++] = i;
    // Slots are tested one at a time only where some input has no value; each run of slots with
    // values is found by the block scan.
    for (int i = gap; i < n;) {
        bool ok = true;
        for (const Vec *v : inputs)
            if (!valued(v->constData()[i])) {
                ok = false;
                break;
            }
        if (!ok) {
            ++i;
            continue;
        }
        int end = n;
        for (const Vec *v : inputs)
            end = i + firstGap(v->constData() + i, end - i);
        for (; i < end; ++i)
            out[k++] = i;
    }
    s.idx.resize(k);
    return s;
}

// The values of x at the slots, in order.
Vec pick(const Vec &x, const Slots &s)
{
    if (s.all)
        return x.size() == s.n ? x : x.mid(0, s.n);
    if (s.tail)
        return x.mid(s.first, s.n - s.first);
    Vec out(s.idx.size());
    const double *in = x.constData();
    const int *idx = s.idx.constData();
    double *o = out.data();
    for (int k = 0; k < s.idx.size(); ++k)
        o[k] = in[idx[k]];
    return out;
}

// Dense results put back into their slots; the other slots have no value.
Vec expand(const Vec &dense, const Slots &s)
{
    if (s.all) {
        if (dense.size() == s.n)
            return dense;
        Vec out = noValues(s.n);
        std::copy(dense.constBegin(), dense.constBegin() + qMin(dense.size(), s.n), out.begin());
        return out;
    }
    Vec out = noValues(s.n);
    if (s.tail) {
        std::copy(dense.constBegin(), dense.constBegin() + qMin(dense.size(), s.n - s.first), out.begin() + s.first);
        return out;
    }
    double *o = out.data();
    const double *in = dense.constData();
    const int *idx = s.idx.constData();
    const int m = qMin(s.idx.size(), dense.size());
    for (int k = 0; k < m; ++k)
        o[idx[k]] = in[k];
    return out;
}

// Runs core(values, count, out), which writes every one of its count outputs, on the values of
// x only and puts the results back in their slots. Where x has every value, or values from
// some slot on, the core reads and writes the arrays in place: no copies either way.
template <typename Core> Vec onValues(const Vec &x, Core core)
{
    const Slots s = validSlots({&x});
    if (s.all || s.tail) {
        const int first = s.all ? 0 : s.first;
        Vec out = filledLater(s.n);
        std::fill(out.data(), out.data() + first, NoValue);
        core(x.constData() + first, s.n - first, out.data() + first);
        return out;
    }
    const Vec values = pick(x, s);
    Vec dense = filledLater(values.size());
    core(values.constData(), values.size(), dense.data());
    return expand(dense, s);
}

// A core's results over the whole of c.
template <typename Core> Vec whole(const Vec &c, Core core)
{
    Vec out = filledLater(c.size());
    core(c.constData(), c.size(), out.data());
    return out;
}

// a / b; no-value when either has none, b is 0 or the quotient is not finite. The quotient is
// taken in every case and dropped where it does not count, which keeps the callers' loops
// free of branches.
inline double ratio(double a, double b)
{
    const double r = a / b;
    return valued(a) & valued(b) & (b != 0) & finiteValue(r) ? r : NoValue;
}

// Element-wise combination; no-value in, no-value out. fn is also called on slots without a
// value (its result is dropped there), so the loop needs no branch.
template <typename Fn> Vec zip(const Vec &a, const Vec &b, Fn fn)
{
    const int n = qMin(a.size(), b.size());
    Vec out = filledLater(n);
    double *o = out.data();
    const double *pa = a.constData(), *pb = b.constData();
    for (int i = 0; i < n; ++i) {
        const double x = pa[i], y = pb[i];
        const double r = fn(x, y);
        o[i] = valued(x) & valued(y) & finiteValue(r) ? r : NoValue;
    }
    return out;
}

template <typename Fn> Vec map(const Vec &a, Fn fn)
{
    Vec out = filledLater(a.size());
    double *o = out.data();
    const double *pa = a.constData();
    for (int i = 0; i < a.size(); ++i) {
        const double x = pa[i];
        const double r = fn(x);
        o[i] = valued(x) & finiteValue(r) ? r : NoValue;
    }
    return out;
}

// ---- dense cores (inputs hold values only) ----
//
// The window loops run over the window position in the outer loop and over the outputs in the
// inner one: every output still adds its window's terms in the same order, so the results are
// bit for bit those of one window at a time, but the additions of neighbouring outputs no longer
// wait on each other.

// One window (Lane1) or two neighbouring ones in a vector register (Lane2): the window loops
// below are written once for both. Every operation is the same IEEE operation either way.
struct Lane1
{
    using T = double;
    static T load(const double *p) { return *p; }
    static void store(double *p, T v) { *p = v; }
    static T splat(double v) { return v; }
    static T max(T a, T v) { return qMax(a, v); }
    static T min(T a, T v) { return qMin(a, v); }
    static T abs(T v) { return std::fabs(v); }
    static T sqrt(T v) { return std::sqrt(v); }
};

#ifdef __SSE2__
struct Lane2
{
    using T = __m128d;
    static T load(const double *p) { return _mm_loadu_pd(p); }
    static void store(double *p, T v) { _mm_storeu_pd(p, v); }
    static T splat(double v) { return _mm_set1_pd(v); }
    // qMax(a, v) is a < v ? v : a, which is what maxpd gives with v first (NaNs and equal
    // zeros included); likewise qMin(a, v) = v < a ? v : a and minpd.
    static T max(T a, T v) { return _mm_max_pd(v, a); }
    static T min(T a, T v) { return _mm_min_pd(v, a); }
    static T abs(T v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
    static T sqrt(T v) { return _mm_sqrt_pd(v); }
};
#endif

// For each window w in [0, m): a = start(L, w), then a = step(L, a, w, j) for j = from .. n - 1
// in order, then end(L, w, a), where L is a lane type: w and the values of a cover one window
// or, with Lane2, windows w and w + 1. Eight windows go side by side with their running values
// in registers; each window still takes its own steps in its own order, so the results are bit
// for bit those of one window at a time.
template <typename Start, typename Step, typename End>
inline void windows(int m, int from, int n, Start start, Step step, End end)
{
    int w = 0;
#ifdef __SSE2__
    const Lane2 L;
    for (; w + 8 <= m; w += 8) {
        __m128d a0 = start(L, w), a1 = start(L, w + 2), a2 = start(L, w + 4), a3 = start(L, w + 6);
        for (int j = from; j < n; ++j) {
            a0 = step(L, a0, w, j);
            a1 = step(L, a1, w + 2, j);
            a2 = step(L, a2, w + 4, j);
            a3 = step(L, a3, w + 6, j);
        }
        end(L, w, a0);
        end(L, w + 2, a1);
        end(L, w + 4, a2);
        end(L, w + 6, a3);
    }
#endif
    const Lane1 L1;
    for (; w < m; ++w) {
        double a = start(L1, w);
        for (int j = from; j < n; ++j)
            a = step(L1, a, w, j);
        end(L1, w, a);
    }
}

// Window mean taken relative to the window's first value, so a flat window gives its value exactly.

// The cores below write all len slots of o: no value where a window is not full.

void smaInto(const double *x, int len, int n, double *o)
{
    const int m = len - n + 1; // windows
    if (n <= 0 || m <= 0) {
        std::fill(o, o + len, NoValue);
        return;
    }
    std::fill(o, o + n - 1, NoValue);
    double *mean = o + n - 1;
    windows(
        m, 0, n, [](auto L, int) { return L.splat(0.0); },
        [x](auto L, auto a, int w, int j) { return a + (L.load(x + w + j) - L.load(x + w)); },
        [x, mean, n](auto L, int w, auto a) { L.store(mean + w, L.load(x + w) + a / L.splat(n)); });
}

Vec smaDense(const Vec &c, int n)
{
    return whole(c, [n](const double *x, int len, double *o) { smaInto(x, len, n, o); });
}

void stdDevInto(const double *x, int len, int n, double *o)
{
    const int m = len - n + 1;
    if (n <= 0 || m <= 0) {
        std::fill(o, o + len, NoValue);
        return;
    }
    std::unique_ptr<double[]> mean(new double[len]);
    smaInto(x, len, n, mean.get());
    const double *mu = mean.get() + n - 1;
    std::fill(o, o + n - 1, NoValue);
    double *dev = o + n - 1;
    windows(
        m, 0, n, [](auto L, int) { return L.splat(0.0); },
        [x, mu](auto L, auto a, int w, int j) {
            const auto d = L.load(x + w + j) - L.load(mu + w);
            return a + d * d;
        },
        [dev, n](auto L, int w, auto a) { L.store(dev + w, L.sqrt(a / L.splat(n))); });
}

void sumInto(const double *x, int len, int n, double *o)
{
    const int m = len - n + 1;
    if (n <= 0 || m <= 0) {
        std::fill(o, o + len, NoValue);
        return;
    }
    std::fill(o, o + n - 1, NoValue);
    double *sum = o + n - 1;
    windows(
        m, 0, n, [](auto L, int) { return L.splat(0.0); },
        [x](auto L, auto a, int w, int j) { return a + L.load(x + w + j); },
        [sum](auto L, int w, auto a) { L.store(sum + w, a); });
}

Vec sumDense(const Vec &c, int n)
{
    return whole(c, [n](const double *x, int len, double *o) { sumInto(x, len, n, o); });
}

// Window sums of one series for three window lengths, each as sumDense gives it: a longer
// window's sum goes on from a shorter one's, which is the same additions in the same order.
std::array<Vec, 3> sumsDense(const Vec &c, const std::array<int, 3> &periods)
{
    std::array<Vec, 3> out;
    std::array<int, 3> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return periods[a] < periods[b]; });
    const int n = c.size();
    if (periods[order[0]] <= 0) {
        for (int k = 0; k < 3; ++k)
            out[k] = sumDense(c, periods[k]);
        return out;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = noValuesBefore(n, periods[k] - 1);
    const double *x = c.constData();
    const int p[3] = {periods[order[0]], periods[order[1]], periods[order[2]]};
    double *o[3] = {out[order[0]].data(), out[order[1]].data(), out[order[2]].data()};
    // Eight windows side by side while the longest of them fits, then one at a time.
    int w = 0;
#ifdef __SSE2__
    for (; w + 8 <= n - p[2] + 1; w += 8) {
        __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        int j = 0;
        for (int k = 0; k < 3; ++k) {
            for (; j < p[k]; ++j) {
                a0 = _mm_add_pd(a0, _mm_loadu_pd(x + w + j));
                a1 = _mm_add_pd(a1, _mm_loadu_pd(x + w + 2 + j));
                a2 = _mm_add_pd(a2, _mm_loadu_pd(x + w + 4 + j));
                a3 = _mm_add_pd(a3, _mm_loadu_pd(x + w + 6 + j));
            }
            double *to = o[k] + p[k] - 1 + w;
            _mm_storeu_pd(to, a0);
            _mm_storeu_pd(to + 2, a1);
            _mm_storeu_pd(to + 4, a2);
            _mm_storeu_pd(to + 6, a3);
        }
    }
#endif
    for (; w < n; ++w) {
        double a = 0;
        int j = 0;
        for (int k = 0; k < 3; ++k) {
            // A window that runs past the end is never used.
            for (; j < p[k] && w + j < n; ++j)
                a += x[w + j];
            if (w <= n - p[k])
                o[k][p[k] - 1 + w] = a;
        }
    }
    return out;
}

void extremeInto(const double *x, int len, int n, bool takeMax, double *o)
{
    const int m = len - n + 1;
    if (n <= 0 || m <= 0) {
        std::fill(o, o + len, NoValue);
        return;
    }
    std::fill(o, o + n - 1, NoValue);
    double *best = o + n - 1;
    auto first = [x](auto L, int w) { return L.load(x + w); };
    auto end = [best](auto L, int w, auto a) { L.store(best + w, a); };
    if (takeMax)
        windows(
            m, 1, n, first, [x](auto L, auto a, int w, int j) { return L.max(a, L.load(x + w + j)); }, end);
    else
        windows(
            m, 1, n, first, [x](auto L, auto a, int w, int j) { return L.min(a, L.load(x + w + j)); }, end);
}

Vec extremeDense(const Vec &c, int n, bool takeMax)
{
    return whole(c, [n, takeMax](const double *x, int len, double *o) { extremeInto(x, len, n, takeMax, o); });
}

// Recursive average E = E' + alpha * (x - E') from a seed at index `seedAt`.
void recurseInto(const double *x, int len, double alpha, int seedAt, double seed, double *o)
{
    if (seedAt < 0 || seedAt >= len) {
        std::fill(o, o + len, NoValue);
        return;
    }
    std::fill(o, o + seedAt, NoValue);
    double e = seed;
    o[seedAt] = e;
    for (int i = seedAt + 1; i < len; ++i) {
        e += alpha * (x[i] - e);
        o[i] = e;
    }
}

// Mean of x[from .. from + n) relative to its first value, as smaDense takes it.
double windowMean(const double *x, int from, int n)
{
    const double a = x[from];
    double s = 0;
    for (int j = from; j < from + n; ++j)
        s += x[j] - a;
    return a + s / n;
}

double windowMean(const Vec &c, int from, int n)
{
    return windowMean(c.constData(), from, n);
}

void emaInto(const double *x, int len, int n, double *o)
{
    if (n <= 0 || len < n)
        std::fill(o, o + len, NoValue);
    else
        recurseInto(x, len, 2.0 / (n + 1), n - 1, windowMean(x, 0, n), o);
}

void wilderInto(const double *x, int len, int n, double *o)
{
    if (n <= 0 || len < n)
        std::fill(o, o + len, NoValue);
    else
        recurseInto(x, len, 1.0 / n, n - 1, windowMean(x, 0, n), o);
}

Vec wilderDense(const Vec &c, int n)
{
    return whole(c, [n](const double *x, int len, double *o) { wilderInto(x, len, n, o); });
}

// Recursive averages of several series in one pass, each exactly as recurse computes it: each
// step waits on the one before, so chains run side by side finish in the time of one.
template <size_t K> struct Chains
{
    const Vec *input[K];
    double alpha[K];
    int seedAt[K];
    double seed[K];
};

template <size_t K> std::array<Vec, K> recurseTogether(const Chains<K> &ch)
{
    std::array<Vec, K> out;
    int from = INT_MAX, to = 0;
    bool any = false;
    for (size_t k = 0; k < K; ++k) {
        const int n = ch.input[k]->size();
        // Every slot from the seed on is written below.
        const bool seeded = ch.seedAt[k] >= 0 && ch.seedAt[k] < n;
        out[k] = seeded ? noValuesBefore(n, ch.seedAt[k]) : noValues(n);
        if (!seeded)
            continue;
        any = true;
        out[k][ch.seedAt[k]] = ch.seed[k];
        from = qMin(from, ch.seedAt[k] + 1);
        to = qMax(to, n);
    }
    if (!any)
        return out;
    double e[K];
    const double *x[K];
    double *o[K];
    int start[K], end[K];
    for (size_t k = 0; k < K; ++k) {
        e[k] = ch.seed[k];
        x[k] = ch.input[k]->constData();
        o[k] = out[k].data();
        const int n = ch.input[k]->size();
        const bool seeded = ch.seedAt[k] >= 0 && ch.seedAt[k] < n;
        start[k] = seeded ? ch.seedAt[k] + 1 : INT_MAX;
        end[k] = seeded ? n : 0;
    }
    // The common stretch without tests, the ends with them.
    int common = INT_MAX, commonEnd = INT_MAX;
    for (size_t k = 0; k < K; ++k) {
        common = k == 0 ? start[k] : qMax(common, start[k]);
        commonEnd = qMin(commonEnd, end[k]);
    }
    for (int i = from; i < qMin(common, to); ++i)
        for (size_t k = 0; k < K; ++k)
            if (i >= start[k] && i < end[k]) {
                e[k] += ch.alpha[k] * (x[k][i] - e[k]);
                o[k][i] = e[k];
            }
    int i = qMax(from, common);
    for (; i < commonEnd; ++i)
        for (size_t k = 0; k < K; ++k) {
            e[k] += ch.alpha[k] * (x[k][i] - e[k]);
            o[k][i] = e[k];
        }
    for (; i < to; ++i)
        for (size_t k = 0; k < K; ++k)
            if (i >= start[k] && i < end[k]) {
                e[k] += ch.alpha[k] * (x[k][i] - e[k]);
                o[k][i] = e[k];
            }
    return out;
}

// emaDense and wilderDense of several series at once: {series, period, wilder}.
struct Average
{
    const Vec *x;
    int period;
    bool wilder;
};

template <size_t K> std::array<Vec, K> averagesTogether(const std::array<Average, K> &a)
{
    Chains<K> ch;
    for (size_t k = 0; k < K; ++k) {
        const Vec &c = *a[k].x;
        const int n = a[k].period;
        ch.input[k] = &c;
        ch.alpha[k] = a[k].wilder ? 1.0 / n : 2.0 / (n + 1);
        const bool ok = n > 0 && c.size() >= n;
        ch.seedAt[k] = ok ? n - 1 : -1;
        ch.seed[k] = ok ? windowMean(c, 0, n) : 0;
    }
    return recurseTogether(ch);
}

// n > 0 moves values later (the first n become no-value), n < 0 earlier (the last -n do).
void shiftInto(const double *x, int len, int n, double *o)
{
    std::fill(o, o + len, NoValue);
    for (int i = qMax(0, n); i < len && i - n < len; ++i)
        o[i] = x[i - n];
}

// ema(x, n), ema(ema(x, n), n) and so on to `depth` (at most 3) averages, each exactly as those
// calls give it, in one pass: an average starts from the window mean of the first n values of
// the one before as soon as they are in, so the chains of dependent steps overlap.
std::array<Vec, 3> emaChain(const Vec &x, int n, int depth)
{
    std::array<Vec, 3> out;
    auto oneByOne = [&]() {
        Vec in = x;
        for (int k = 0; k < depth; ++k)
            in = out[size_t(k)] = Indicators::ema(in, n);
        return out;
    };
    if (n <= 0 || depth < 1 || depth > 3 || !validSlots({&x}).all)
        return oneByOne();
    const int len = x.size();
    const double alpha = 2.0 / (n + 1);
    const double *in[3] = {x.constData(), nullptr, nullptr};
    double *o[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < depth; ++k) {
        out[size_t(k)] = noValuesBefore(len, (k + 1) * (n - 1)); // written from its seed on
        o[k] = out[size_t(k)].data();
        if (k + 1 < 3)
            in[k + 1] = o[k];
    }
    double e[3] = {0, 0, 0};
    for (int i = 0; i < len; ++i) {
        for (int k = 0; k < depth; ++k) {
            const int seedAt = (k + 1) * (n - 1);
            if (i < seedAt)
                break;
            if (i == seedAt) {
                const int from = seedAt - (n - 1);
                const double a = in[k][from];
                double sum = 0;
                for (int j = from; j < from + n; ++j)
                    sum += in[k][j] - a;
                e[k] = a + sum / n;
            } else {
                e[k] += alpha * (in[k][i] - e[k]);
            }
            o[k][i] = e[k];
        }
    }
    // An average that ran out of range (no value) leaves gaps the calls one by one treat their
    // own way.
    for (int k = 0; k + 1 < depth; ++k) {
        const int seedAt = (k + 1) * (n - 1);
        if (seedAt < len && firstGap(o[k] + seedAt, len - seedAt) != len - seedAt)
            return oneByOne();
    }
    return out;
}

QString periodName(const char *name, std::initializer_list<double> args)
{
    QStringList parts;
    for (double a : args)
        parts << QString::number(a, 'g', 6);
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name), parts.join(QStringLiteral(", ")));
}

// Close location value ((C - L) - (H - C)) / (H - L); no-value when H = L.
Vec clvOf(const Vec &h, const Vec &l, const Vec &c)
{
    const int n = qMin(h.size(), qMin(l.size(), c.size()));
    Vec out = filledLater(n);
    const double *ph = h.constData(), *pl = l.constData(), *pc = c.constData();
    double *o = out.data();
    for (int i = 0; i < n; ++i) {
        const double r = ratio((pc[i] - pl[i]) - (ph[i] - pc[i]), ph[i] - pl[i]);
        o[i] = valued(ph[i]) & valued(pl[i]) & valued(pc[i]) ? r : NoValue;
    }
    return out;
}

// High - low of each bar.
Vec rangeOf(const Vec &h, const Vec &l)
{
    Vec out = filledLater(qMin(h.size(), l.size()));
    const double *ph = h.constData(), *pl = l.constData();
    double *o = out.data();
    for (int i = 0; i < out.size(); ++i)
        o[i] = ph[i] - pl[i];
    return out;
}

// Accumulation/distribution line on dense inputs.
Vec accDistDense(const Vec &h, const Vec &l, const Vec &c, const Vec &v)
{
    const Vec clv = clvOf(h, l, c);
    return Indicators::acc(zip(clv, v, [](double a, double b) { return a * b; }));
}

// %K of a stochastic on dense inputs.
Vec fastK(const Vec &h, const Vec &l, const Vec &c, int n)
{
    const Vec hh = extremeDense(h, n, true);
    const Vec ll = extremeDense(l, n, false);
    Vec out = filledLater(c.size());
    const double *ph = hh.constData(), *pl = ll.constData(), *pc = c.constData();
    double *o = out.data();
    for (int i = 0; i < c.size(); ++i) {
        const double r = ratio(pc[i] - pl[i], ph[i] - pl[i]);
        o[i] = valued(ph[i]) & valued(r) ? 100.0 * r : NoValue;
    }
    return out;
}

// Runs fn on the bars where high, low, open, close and volume (as many as needed) have values.
struct Bars
{
    Slots valid;
    Vec h, l, o, c, v;
    Vec back(const Vec &dense) const { return expand(dense, valid); }
};

Bars bars(const Indicators::PriceData &d, bool needHigh, bool needLow, bool needVolume)
{
    Bars b;
    const int n = d.close.size();
    // Arrays shorter than close count as missing values beyond their end.
    auto full = [n](const Vec &x) {
        if (x.size() == n)
            return x;
        Vec out = x.mid(0, n);
        out.resize(n);
        std::fill(out.begin() + qMin(x.size(), n), out.end(), NoValue);
        return out;
    };
    Vec hi, lo, vo;
    std::vector<const Vec *> inputs{&d.close};
    if (needHigh)
        hi = full(d.high), inputs.push_back(&hi);
    if (needLow)
        lo = full(d.low), inputs.push_back(&lo);
    if (needVolume)
        vo = full(d.volume), inputs.push_back(&vo);
    b.valid = validSlots(inputs);
    b.c = pick(d.close, b.valid);
    if (needHigh)
        b.h = pick(hi, b.valid);
    if (needLow)
        b.l = pick(lo, b.valid);
    if (needVolume)
        b.v = pick(vo, b.valid);
    return b;
}

// Lines computed in a dense space, put back into the caller's slots.
Indicators::Lines backSlots(const Slots &valid, const Indicators::Lines &dense)
{
    Indicators::Lines out;
    out.reserve(dense.size());
    for (const Indicators::Line &line : dense)
        out.append({line.name, expand(line.values, valid)});
    return out;
}

Indicators::Lines back(const Bars &b, const Indicators::Lines &dense)
{
    return backSlots(b.valid, dense);
}

// Oscillator of two emas with a signal line and the divergence between them, in percent of the
// slower average when `percent` is set.
Indicators::Lines emaOscillator(const Vec &x, int period1, int period2, int signalPeriod, const char *name,
                                bool percent)
{
    const Slots valid = validSlots({&x});
    const Vec c = pick(x, valid);
    const int fast = qMin(period1, period2), slow = qMax(period1, period2);
    auto lineOf = [percent](double f, double s) { return percent ? (s == 0 ? NoValue : (f - s) / s * 100.0) : f - s; };
    const int len = c.size();
    Vec line, signal;
    if (fast > 0 && signalPeriod > 0 && len >= slow) {
        // Both averages, the line and its signal average in one pass, each value as the steps
        // one by one give it: the signal starts from the mean of the first signalPeriod line
        // values as soon as they are in.
        line = noValues(len);
        signal = noValues(len);
        const double *x = c.constData();
        double *pl = line.data(), *ps = signal.data();
        const double af = 2.0 / (fast + 1), as = 2.0 / (slow + 1), ag = 2.0 / (signalPeriod + 1);
        double ef = windowMean(c, 0, fast), es = windowMean(c, 0, slow), eg = 0;
        const int seedSignal = slow - 1 + signalPeriod - 1;
        bool gap = false;
        for (int i = fast; i < slow - 1; ++i)
            ef += af * (x[i] - ef);
        for (int i = slow - 1; i < len; ++i) {
            if (i > slow - 1) {
                ef += af * (x[i] - ef);
                es += as * (x[i] - es);
            } else if (fast < slow) {
                ef += af * (x[i] - ef);
            }
            double v = NoValue;
            if (valued(ef) && valued(es)) {
                const double r = lineOf(ef, es);
                v = std::isfinite(r) ? r : NoValue;
            }
            pl[i] = v;
            gap = gap || !valued(v);
            if (gap)
                continue;
            if (i == seedSignal) {
                eg = windowMean(line, slow - 1, signalPeriod);
                ps[i] = eg;
            } else if (i > seedSignal) {
                eg += ag * (v - eg);
                ps[i] = eg;
            }
        }
        // A line with a gap is averaged over its values only, as the steps one by one do it.
        if (gap)
            signal = Indicators::ema(line, signalPeriod);
    } else {
        const std::array<Vec, 2> e = averagesTogether<2>({{{&c, fast, false}, {&c, slow, false}}});
        line = zip(e[0], e[1], lineOf);
        signal = Indicators::ema(line, signalPeriod);
    }
    const Vec div = zip(line, signal, [](double a, double b) { return a - b; });
    return backSlots(valid, {{QStringLiteral("Divergence"), div},
                             {periodName(name, {double(period1), double(period2)}), line},
                             {periodName("EXP", {double(signalPeriod)}), signal}});
}

// Negative / positive volume index: the index moves with the close only on bars whose volume
// fell (negative) or rose (positive); it starts at 1000.
Indicators::Lines volumeIndex(const Indicators::PriceData &d, int signalPeriod, bool positive)
{
    const Bars b = bars(d, false, false, true);
    const int n = b.c.size();
    Vec idx = noValues(n), signal = noValues(n);
    const double *c = b.c.constData(), *v = b.v.constData();
    double *pi = idx.data(), *ps = signal.data();
    // The index and its average in one pass while the index has every value (the average then
    // is ema(index) exactly); the average of the values only otherwise.
    const double alpha = signalPeriod > 0 ? 2.0 / (signalPeriod + 1) : 0;
    double level = 1000, e = 0;
    bool gap = signalPeriod <= 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (positive ? v[i] > v[i - 1] : v[i] < v[i - 1])) {
            const double r = ratio(c[i], c[i - 1]);
            if (!valued(r)) {
                gap = true;
                continue; // previous close 0: no value here, the level carries on
            }
            level *= r;
        }
        pi[i] = level;
        gap = gap || !valued(level);
        if (gap || i < signalPeriod - 1)
            continue;
        if (i == signalPeriod - 1)
            e = windowMean(idx, 0, signalPeriod);
        else
            e += alpha * (level - e);
        ps[i] = e;
    }
    if (gap)
        signal = Indicators::ema(idx, signalPeriod);
    const char *name = positive ? "PVI" : "NVI";
    return back(b, {{QLatin1String(name), idx},
                    {periodName(positive ? "PVI EMA" : "NVI EMA", {double(signalPeriod)}), signal}});
}

// Bars since the highest high / lowest low within the last n + 1 bars (the latest on ties).
// The best bar is kept while it stays in the window and nothing beats or equals it; only when
// it leaves the window is the window searched again.
Vec aroonLine(const Vec &x, int n, bool up)
{
    Vec out = noValues(x.size());
    if (n <= 0)
        return out;
    const double *v = x.constData();
    double *o = out.data();
    // The n + 1 values a bar can have, by the bars since the best one.
    std::vector<double> value(size_t(n) + 1);
    for (int k = 0; k <= n; ++k)
        value[size_t(k)] = 100.0 * (n - k) / n;
    // Whether a is as good as b or better (a later bar wins a tie).
    auto asGood = [up](double a, double b) { return up ? !(a < b) : !(a > b); };
    int best = 0;
    for (int i = 0; i < x.size(); ++i) {
        if (asGood(v[i], v[best])) {
            best = i;
        } else if (best < i - n) {
            best = i - n;
            for (int j = i - n + 1; j <= i; ++j)
                if (asGood(v[j], v[best]))
                    best = j;
        }
        if (i >= n)
            o[i] = value[size_t(i - best)];
    }
    return out;
}

// True range; the first bar has no previous close and uses high - low.
Vec trueRange(const Vec &h, const Vec &l, const Vec &c)
{
    Vec tr = filledLater(c.size());
    const double *ph = h.constData(), *pl = l.constData(), *pc = c.constData();
    double *o = tr.data();
    if (c.size() > 0)
        o[0] = ph[0] - pl[0];
    for (int i = 1; i < c.size(); ++i)
        o[i] = qMax(ph[i], pc[i - 1]) - qMin(pl[i], pc[i - 1]);
    return tr;
}

void rsiInto(const double *c, int len, int n, double *out)
{
    std::fill(out, out + len, NoValue);
    if (len < 2 || n <= 0)
        return;
    Vec gain = filledLater(len - 1), loss = filledLater(len - 1);
    double *pg = gain.data(), *pl = loss.data();
    for (int i = 1; i < len; ++i) {
        const double d = c[i] - c[i - 1];
        pg[i - 1] = d > 0 ? d : 0;
        pl[i - 1] = d < 0 ? -d : 0;
    }
    const std::array<Vec, 2> w = averagesTogether<2>({{{&gain, n, true}, {&loss, n, true}}});
    const double *g = w[0].constData(), *l = w[1].constData();
    // 100 * G / (G + L) equals 100 - 100 / (1 + G / L) and stays defined when L = 0.
    for (int i = 0; i < len - 1; ++i)
        if (valued(g[i]))
            out[i + 1] = ratio(100.0 * g[i], g[i] + l[i]);
}

} // namespace

namespace Indicators {

QVector<double> sma(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { smaInto(c, len, n, o); });
}

QVector<double> ema(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { emaInto(c, len, n, o); });
}

QVector<double> expAvg(const QVector<double> &x, double alpha)
{
    return onValues(x, [alpha](const double *c, int len, double *o) {
        if (len > 0)
            recurseInto(c, len, alpha, 0, c[0], o);
    });
}

QVector<double> wilder(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { wilderInto(c, len, n, o); });
}

QVector<double> movSum(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { sumInto(c, len, n, o); });
}

QVector<double> movStdDev(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { stdDevInto(c, len, n, o); });
}

QVector<double> movMax(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { extremeInto(c, len, n, true, o); });
}

QVector<double> movMin(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { extremeInto(c, len, n, false, o); });
}

QVector<double> shift(const QVector<double> &x, int n)
{
    return onValues(x, [n](const double *c, int len, double *o) { shiftInto(c, len, n, o); });
}

QVector<double> acc(const QVector<double> &x)
{
    return onValues(x, [](const double *c, int len, double *o) {
        double s = 0;
        for (int i = 0; i < len; ++i)
            o[i] = s += c[i];
    });
}

Lines bollingerBand(const QVector<double> &close, int period, double width)
{
    const Vec mid = sma(close, period);
    const Vec sd = movStdDev(close, period);
    const Vec upper = zip(mid, sd, [width](double m, double s) { return m + width * s; });
    const Vec lower = zip(mid, sd, [width](double m, double s) { return m - width * s; });
    return {{periodName("Bollinger Band", {double(period), width}), upper}, {QString(), lower}, {QString(), mid}};
}

Lines macd(const QVector<double> &close, int period1, int period2, int signalPeriod)
{
    return emaOscillator(close, period1, period2, signalPeriod, "MACD", false);
}

Lines ppo(const QVector<double> &close, int period1, int period2, int signalPeriod)
{
    return emaOscillator(close, period1, period2, signalPeriod, "PPO", true);
}

Lines pvo(const QVector<double> &volume, int period1, int period2, int signalPeriod)
{
    return emaOscillator(volume, period1, period2, signalPeriod, "PVO", true);
}

Lines accDist(const PriceData &d)
{
    const Bars b = bars(d, true, true, true);
    return back(b, {{QStringLiteral("Accumulation/Distribution"), accDistDense(b.h, b.l, b.c, b.v)}});
}

Lines aroon(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    return back(b, {{periodName("Aroon Up", {double(period)}), aroonLine(b.h, period, true)},
                    {periodName("Aroon Down", {double(period)}), aroonLine(b.l, period, false)}});
}

Lines aroonOsc(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec osc =
        zip(aroonLine(b.h, period, true), aroonLine(b.l, period, false), [](double u, double w) { return u - w; });
    return back(b, {{periodName("Aroon Oscillator", {double(period)}), osc}});
}

Lines adx(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const int n = b.c.size();
    // Directional movement and true range from the second bar on.
    const int m = qMax(0, n - 1);
    Vec plusDm(m), minusDm(m), tr(m);
    const double *h = b.h.constData(), *l = b.l.constData(), *c = b.c.constData();
    double *pp = plusDm.data(), *pm = minusDm.data(), *pt = tr.data();
    for (int i = 1; i < n; ++i) {
        const double up = h[i] - h[i - 1];
        const double down = l[i - 1] - l[i];
        pp[i - 1] = up > down && up > 0 ? up : 0;
        pm[i - 1] = down > up && down > 0 ? down : 0;
        pt[i - 1] = qMax(h[i], c[i - 1]) - qMin(l[i], c[i - 1]);
    }
    const std::array<Vec, 3> w =
        averagesTogether<3>({{{&tr, period, true}, {&plusDm, period, true}, {&minusDm, period, true}}});
    const double *sTr = w[0].constData(), *sPlus = w[1].constData(), *sMinus = w[2].constData();
    // The directional lines go straight to their place one bar on (the first bar has no
    // movement); each value is the element-wise combination zip gives.
    Vec plusDi = filledLater(n), minusDi = filledLater(n), dx = filledLater(m);
    double *pdi = plusDi.data(), *mdi = minusDi.data(), *pdx = dx.data();
    if (n > 0)
        pdi[0] = mdi[0] = NoValue;
    auto di = [](double a, double t) {
        const double r = t == 0 ? NoValue : 100.0 * a / t;
        return valued(a) & valued(t) & finiteValue(r) ? r : NoValue;
    };
    for (int i = 0; i < m; ++i) {
        const double p = di(sPlus[i], sTr[i]), q = di(sMinus[i], sTr[i]);
        const double r = p + q == 0 ? NoValue : 100.0 * std::fabs(p - q) / (p + q);
        pdi[i + 1] = p;
        mdi[i + 1] = q;
        pdx[i] = valued(p) & valued(q) & finiteValue(r) ? r : NoValue;
    }
    const Vec adxLine = wilder(dx, period);
    Vec adxFull = filledLater(n);
    if (n > 0) {
        adxFull[0] = NoValue;
        std::copy(adxLine.constBegin(), adxLine.constEnd(), adxFull.data() + 1);
    }
    return back(b, {{periodName("+DI", {double(period)}), plusDi},
                    {periodName("-DI", {double(period)}), minusDi},
                    {periodName("ADX", {double(period)}), adxFull}});
}

Lines atr(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec tr = trueRange(b.h, b.l, b.c);
    return back(b, {{QStringLiteral("True Range"), tr},
                    {periodName("Average True Range", {double(period)}), wilderDense(tr, period)}});
}

Lines bollingerWidth(const QVector<double> &close, int period, double width)
{
    // Band width = upper - lower = 2 * width * deviation (4 deviations for width 2).
    const Vec w = map(movStdDev(close, period), [width](double s) { return 2.0 * width * s; });
    return {{periodName("Bollinger Width", {double(period), width}), w}};
}

Lines chaikinMoneyFlow(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, true);
    const Vec mfv = zip(clvOf(b.h, b.l, b.c), b.v, [](double a, double v) { return a * v; });
    // Bars whose flow has no value (high = low) leave both sums.
    const Vec vol = zip(mfv, b.v, [](double, double v) { return v; });
    const Vec cmf = zip(movSum(mfv, period), movSum(vol, period), [](double a, double v) { return ratio(a, v); });
    return back(b, {{periodName("Chaikin Money Flow", {double(period)}), cmf}});
}

Lines chaikinOscillator(const PriceData &d)
{
    const Bars b = bars(d, true, true, true);
    const Vec ad = accDistDense(b.h, b.l, b.c, b.v);
    // Both averages in one pass where every value is there; one at a time otherwise.
    std::array<Vec, 2> e;
    if (validSlots({&ad}).all)
        e = averagesTogether<2>({{{&ad, 3, false}, {&ad, 10, false}}});
    else
        e = {ema(ad, 3), ema(ad, 10)};
    const Vec osc = zip(e[0], e[1], [](double a, double c) { return a - c; });
    return back(b, {{QStringLiteral("Chaikin Oscillator"), osc}});
}

Lines chaikinVolatility(const PriceData &d, int period1, int period2)
{
    const Bars b = bars(d, true, true, false);
    const Vec range = rangeOf(b.h, b.l);
    // E: exponential average of high - low with smoothing factor 2 / (period1 + 1), seeded with
    // its first value; then (E / E period2 bars earlier - 1) * 100.
    const Vec e = expAvg(range, 2.0 / (period1 + 1));
    const Vec cv = zip(e, shift(e, period2), [](double a, double p) {
        const double r = ratio(a, p);
        return valued(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return back(b, {{periodName("Chaikin Volatility", {double(period1), double(period2)}), cv}});
}

Lines clv(const PriceData &d)
{
    const Bars b = bars(d, true, true, false);
    return back(b, {{QStringLiteral("Close Location Value"), clvOf(b.h, b.l, b.c)}});
}

Lines cci(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const int n = b.c.size();
    Vec tp = filledLater(n);
    {
        const double *h = b.h.constData(), *l = b.l.constData(), *c = b.c.constData();
        double *o = tp.data();
        for (int i = 0; i < n; ++i)
            o[i] = (h[i] + l[i] + c[i]) / 3.0;
    }
    const Vec avg = smaDense(tp, period);
    Vec out = noValues(n);
    // Mean deviations of all windows side by side, each summed in its own order.
    const int m = n - period + 1;
    if (period > 0 && m > 0) {
        std::vector<double> md(m);
        const double *x = tp.constData(), *mu = avg.constData() + period - 1;
        double *s = md.data();
        windows(
            m, 0, period, [](auto L, int) { return L.splat(0.0); },
            [x, mu](auto L, auto a, int w, int j) { return a + L.abs(L.load(x + w + j) - L.load(mu + w)); },
            [s](auto L, int w, auto a) { L.store(s + w, a); });
        const double *t = tp.constData() + period - 1;
        double *o = out.data() + period - 1;
        for (int w = 0; w < m; ++w)
            o[w] = valued(mu[w]) ? ratio(t[w] - mu[w], 0.015 * (s[w] / period)) : NoValue;
    }
    return back(b, {{periodName("CCI", {double(period)}), out}});
}

Lines dpo(const QVector<double> &close, int period)
{
    // Close (period / 2 + 1) bars ago minus the current sma of the period.
    const Vec past = shift(close, period / 2 + 1);
    const Vec out = zip(past, sma(close, period), [](double p, double m) { return p - m; });
    return {{periodName("DPO", {double(period)}), out}};
}

Lines donchianWidth(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec w = zip(extremeDense(b.h, period, true), extremeDense(b.l, period, false),
                      [](double h, double l) { return h - l; });
    return back(b, {{periodName("Donchian Width", {double(period)}), w}});
}

Lines easeOfMovement(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, true);
    const int n = b.c.size();
    // Midpoint move divided by the box ratio (volume / 1e8) / (high - low); written as
    // move * (high - low) / (volume / 1e8) so a bar with high = low moves 0.
    Vec raw = filledLater(n);
    const double *h = b.h.constData(), *l = b.l.constData(), *v = b.v.constData();
    double *o = raw.data();
    if (n > 0)
        o[0] = NoValue;
    for (int i = 1; i < n; ++i) {
        const double move = (h[i] + l[i]) / 2.0 - (h[i - 1] + l[i - 1]) / 2.0;
        o[i] = ratio(move * (h[i] - l[i]), v[i] / 1e8);
    }
    return back(b, {{QStringLiteral("EMV"), raw}, {periodName("EMV", {double(period)}), sma(raw, period)}});
}

Lines fastStochastic(const PriceData &d, int period1, int period2)
{
    const Bars b = bars(d, true, true, false);
    const Vec k = fastK(b.h, b.l, b.c, period1);
    return back(
        b, {{periodName("Fast %K", {double(period1)}), k}, {periodName("%D", {double(period2)}), sma(k, period2)}});
}

Lines massIndex(const PriceData &d)
{
    const Bars b = bars(d, true, true, false);
    const Vec range = rangeOf(b.h, b.l);
    const std::array<Vec, 3> e = emaChain(range, 9, 2);
    const Vec &e1 = e[0], &e2 = e[1];
    const Vec r = zip(e1, e2, [](double a, double c) { return ratio(a, c); });
    return back(b, {{QStringLiteral("Mass Index"), movSum(r, 25)}});
}

Lines momentum(const QVector<double> &close, int period)
{
    const Vec out = zip(close, shift(close, period), [](double c, double p) { return c - p; });
    return {{periodName("Momentum", {double(period)}), out}};
}

Lines mfi(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, true);
    const int n = b.c.size();
    Vec pos = filledLater(n), neg = filledLater(n);
    const double *h = b.h.constData(), *l = b.l.constData(), *c = b.c.constData(), *v = b.v.constData();
    double *pp = pos.data(), *pn = neg.data();
    if (n > 0)
        pp[0] = pn[0] = NoValue;
    for (int i = 1; i < n; ++i) {
        const double tp = (h[i] + l[i] + c[i]) / 3.0, prevTp = (h[i - 1] + l[i - 1] + c[i - 1]) / 3.0;
        pp[i] = tp > prevTp ? tp * v[i] : 0;
        pn[i] = tp < prevTp ? tp * v[i] : 0;
    }
    const Vec out =
        zip(movSum(pos, period), movSum(neg, period), [](double p, double m) { return ratio(100.0 * p, p + m); });
    return back(b, {{periodName("Money Flow Index", {double(period)}), out}});
}

Lines nvi(const PriceData &d, int signalPeriod)
{
    return volumeIndex(d, signalPeriod, false);
}

Lines pvi(const PriceData &d, int signalPeriod)
{
    return volumeIndex(d, signalPeriod, true);
}

Lines obv(const PriceData &d)
{
    const Bars b = bars(d, false, false, true);
    Vec out = filledLater(b.c.size());
    const double *c = b.c.constData(), *v = b.v.constData();
    double *o = out.data();
    double level = 0;
    for (int i = 0; i < out.size(); ++i) {
        if (i > 0 && c[i] > c[i - 1])
            level += v[i];
        else if (i > 0 && c[i] < c[i - 1])
            level -= v[i];
        o[i] = level;
    }
    return back(b, {{QStringLiteral("OBV"), out}});
}

Lines performance(const QVector<double> &close, int baseIndex)
{
    double base = NoValue;
    for (int i = qMax(0, baseIndex); i < close.size(); ++i)
        if (valued(close[i])) {
            base = close[i];
            break;
        }
    const Vec out = map(close, [base](double c) {
        const double r = ratio(c, base);
        return valued(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return {{QStringLiteral("Performance"), out}};
}

Lines pvt(const PriceData &d)
{
    // Running sum of (close / previous close - 1) * volume; the first bar has no term.
    const Bars b = bars(d, false, false, true);
    Vec term = filledLater(b.c.size());
    const double *c = b.c.constData(), *v = b.v.constData();
    double *o = term.data();
    if (term.size() > 0)
        o[0] = NoValue;
    for (int i = 1; i < term.size(); ++i) {
        const double r = ratio(c[i], c[i - 1]);
        o[i] = valued(r) ? (r - 1.0) * v[i] : NoValue;
    }
    return back(b, {{QStringLiteral("PVT"), acc(term)}});
}

Lines roc(const QVector<double> &close, int period)
{
    const Vec out = zip(close, shift(close, period), [](double c, double p) {
        const double r = ratio(c, p);
        return valued(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return {{periodName("ROC", {double(period)}), out}};
}

Lines rsi(const QVector<double> &close, int period)
{
    return {{periodName("RSI", {double(period)}),
             onValues(close, [period](const double *c, int len, double *o) { rsiInto(c, len, period, o); })}};
}

Lines slowStochastic(const PriceData &d, int period1, int period2)
{
    const Bars b = bars(d, true, true, false);
    const Vec k = sma(fastK(b.h, b.l, b.c, period1), period2);
    return back(b, {{periodName("Slow %K", {double(period1), double(period2)}), k},
                    {periodName("%D", {double(period2)}), sma(k, period2)}});
}

Lines stochRSI(const QVector<double> &close, int period)
{
    const Vec r = onValues(close, [period](const double *c, int len, double *o) { rsiInto(c, len, period, o); });
    const Vec hi = movMax(r, period), lo = movMin(r, period);
    Vec out = filledLater(r.size());
    const double *pr = r.constData(), *ph = hi.constData(), *pl = lo.constData();
    double *o = out.data();
    for (int i = 0; i < r.size(); ++i) {
        const double q = ratio(pr[i] - pl[i], ph[i] - pl[i]);
        o[i] = valued(pr[i]) & valued(ph[i]) & valued(q) ? 100.0 * q : NoValue;
    }
    return {{periodName("StochRSI", {double(period)}), out}};
}

Lines trix(const QVector<double> &close, int period)
{
    const Vec e3 = emaChain(close, period, 3)[2];
    const Vec out = zip(e3, shift(e3, 1), [](double e, double p) {
        const double r = ratio(e, p);
        return valued(r) ? (r - 1.0) * 100.0 : NoValue;
    });
    return {{periodName("TRIX", {double(period)}), out}};
}

Lines ultimateOscillator(const PriceData &d, int period1, int period2, int period3)
{
    const Bars b = bars(d, true, true, false);
    const int n = b.c.size();
    // Buying pressure and true range from the second bar on (the first has no previous close).
    const int m = qMax(0, n - 1);
    Vec bp(m), tr(m);
    const double *h = b.h.constData(), *l = b.l.constData(), *c = b.c.constData();
    double *pb = bp.data(), *pt = tr.data();
    for (int i = 1; i < n; ++i) {
        const double low = qMin(l[i], c[i - 1]);
        pb[i - 1] = c[i] - low;
        pt[i - 1] = qMax(h[i], c[i - 1]) - low;
    }
    // The three window sums of each series in one go where every value is there (always, in
    // practice); one window length at a time otherwise.
    const std::array<int, 3> periods = {period1, period2, period3};
    auto sums = [&](const Vec &x) {
        if (validSlots({&x}).all)
            return sumsDense(x, periods);
        return std::array<Vec, 3>{movSum(x, period1), movSum(x, period2), movSum(x, period3)};
    };
    const std::array<Vec, 3> sb = sums(bp), st = sums(tr);
    // Each average is ratio(buying pressure sum, true range sum), as zip of the two gives it.
    const double *b1 = sb[0].constData(), *b2 = sb[1].constData(), *b3 = sb[2].constData();
    const double *t1 = st[0].constData(), *t2 = st[1].constData(), *t3 = st[2].constData();
    Vec out = filledLater(n);
    if (n > 0)
        out[0] = NoValue;
    double *o = out.data() + 1;
    for (int i = 0; i < m; ++i) {
        const double a1 = ratio(b1[i], t1[i]), a2 = ratio(b2[i], t2[i]), a3 = ratio(b3[i], t3[i]);
        o[i] = valued(a1) & valued(a2) & valued(a3) ? 100.0 * (4 * a1 + 2 * a2 + a3) / 7.0 : NoValue;
    }
    return back(b, {{periodName("Ultimate Oscillator", {double(period1), double(period2), double(period3)}), out}});
}

Lines volume(const PriceData &d)
{
    const Bars b = bars(d, false, false, true);
    const int n = b.c.size();
    Vec up(n), down(n), flat(n); // zeros
    const double *c = b.c.constData(), *v = b.v.constData();
    double *pu = up.data(), *pd = down.data(), *pf = flat.data();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && c[i] > c[i - 1])
            pu[i] = v[i];
        else if (i > 0 && c[i] < c[i - 1])
            pd[i] = v[i];
        else
            pf[i] = v[i];
    }
    return back(b, {{QStringLiteral("Vol"), up}, {QString(), down}, {QString(), flat}});
}

Lines williamR(const PriceData &d, int period)
{
    const Bars b = bars(d, true, true, false);
    const Vec hh = extremeDense(b.h, period, true), ll = extremeDense(b.l, period, false);
    Vec out = filledLater(b.c.size());
    const double *ph = hh.constData(), *pl = ll.constData(), *c = b.c.constData();
    double *o = out.data();
    for (int i = 0; i < out.size(); ++i) {
        const double r = ratio(ph[i] - c[i], ph[i] - pl[i]);
        o[i] = valued(ph[i]) & valued(r) ? -100.0 * r : NoValue;
    }
    return back(b, {{periodName("William %R", {double(period)}), out}});
}

QStringList codes()
{
    return {QStringLiteral("MACD"),        QStringLiteral("AccDist"), QStringLiteral("AroonOsc"),
            QStringLiteral("Aroon"),       QStringLiteral("ADX"),     QStringLiteral("ATR"),
            QStringLiteral("BBW"),         QStringLiteral("CMF"),     QStringLiteral("COscillator"),
            QStringLiteral("CVolatility"), QStringLiteral("CLV"),     QStringLiteral("CCI"),
            QStringLiteral("DPO"),         QStringLiteral("DCW"),     QStringLiteral("EMV"),
            QStringLiteral("FStoch"),      QStringLiteral("MDX"),     QStringLiteral("Momentum"),
            QStringLiteral("MFI"),         QStringLiteral("NVI"),     QStringLiteral("OBV"),
            QStringLiteral("Performance"), QStringLiteral("PPO"),     QStringLiteral("PVO"),
            QStringLiteral("PVI"),         QStringLiteral("PVT"),     QStringLiteral("ROC"),
            QStringLiteral("RSI"),         QStringLiteral("SStoch"),  QStringLiteral("StochRSI"),
            QStringLiteral("TRIX"),        QStringLiteral("UO"),      QStringLiteral("Vol"),
            QStringLiteral("WilliamR")};
}

Lines byCode(const QString &code, const PriceData &d, int firstDrawn)
{
    const Vec &c = d.close;
    if (code == QLatin1String("MACD"))
        return macd(c, 26, 12, 9);
    if (code == QLatin1String("AccDist"))
        return accDist(d);
    if (code == QLatin1String("AroonOsc"))
        return aroonOsc(d, 10);
    if (code == QLatin1String("Aroon"))
        return aroon(d, 10);
    if (code == QLatin1String("ADX"))
        return adx(d, 10);
    if (code == QLatin1String("ATR"))
        return atr(d, 10);
    if (code == QLatin1String("BBW"))
        return bollingerWidth(c, 10, 2);
    if (code == QLatin1String("CMF"))
        return chaikinMoneyFlow(d, 10);
    if (code == QLatin1String("COscillator"))
        return chaikinOscillator(d);
    if (code == QLatin1String("CVolatility"))
        return chaikinVolatility(d, 10, 10);
    if (code == QLatin1String("CLV"))
        return clv(d);
    if (code == QLatin1String("CCI"))
        return cci(d, 10);
    if (code == QLatin1String("DPO"))
        return dpo(c, 10);
    if (code == QLatin1String("DCW"))
        return donchianWidth(d, 10);
    if (code == QLatin1String("EMV"))
        return easeOfMovement(d, 9);
    if (code == QLatin1String("FStoch"))
        return fastStochastic(d, 10, 3);
    if (code == QLatin1String("MDX"))
        return massIndex(d);
    if (code == QLatin1String("Momentum"))
        return momentum(c, 12);
    if (code == QLatin1String("MFI"))
        return mfi(d, 10);
    if (code == QLatin1String("NVI"))
        return nvi(d, 255);
    if (code == QLatin1String("OBV"))
        return obv(d);
    if (code == QLatin1String("Performance"))
        return performance(c, firstDrawn);
    if (code == QLatin1String("PPO"))
        return ppo(c, 26, 12, 9);
    if (code == QLatin1String("PVO")) {
        // One value per bar like every other code: a short volume array counts as missing values.
        Vec volume = d.volume.mid(0, c.size());
        volume.resize(c.size());
        std::fill(volume.begin() + qMin(d.volume.size(), c.size()), volume.end(), NoValue);
        return pvo(volume, 26, 12, 9);
    }
    if (code == QLatin1String("PVI"))
        return pvi(d, 255);
    if (code == QLatin1String("PVT"))
        return pvt(d);
    if (code == QLatin1String("ROC"))
        return roc(c, 12);
    if (code == QLatin1String("RSI"))
        return rsi(c, 10);
    if (code == QLatin1String("SStoch"))
        return slowStochastic(d, 10, 3);
    if (code == QLatin1String("StochRSI"))
        return stochRSI(c, 10);
    if (code == QLatin1String("TRIX"))
        return trix(c, 10);
    if (code == QLatin1String("UO"))
        return ultimateOscillator(d, 7, 14, 28);
    if (code == QLatin1String("Vol"))
        return volume(d);
    if (code == QLatin1String("WilliamR"))
        return williamR(d, 10);
    return {};
}

} // namespace Indicators
