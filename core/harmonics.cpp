#include "core/harmonics.h"

#include "core/samplecount.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>

#include <pthread.h>

#ifdef __linux__
#include <sched.h>
#endif

namespace vantrel {

namespace {

using Complex = std::complex<double>;

Failure zeroSpan()
{
    return Failure{Fault::ValueOutOfRange,
                   QStringLiteral("the span (dcr - atr) is 0: the table has no height to analyse")};
}

// The staircase's first half wave, (e_j - atr) / span for j = 0 .. N - 2. The second half
// is the same with the opposite sign.
std::vector<double> halfWave(const SampleTable &table, int atrValue, int span)
{
    std::vector<double> y(table.size() - 1);
    for (std::size_t j = 0; j < y.size(); ++j)
        y[j] = double(int(table[j]) - atrValue) / double(span);
    return y;
}

// sin(pi h / M) / (pi h / M): the spectrum of holding each value for one interval.
double holdFactor(int h, std::size_t M)
{
    const double x = std::numbers::pi * double(h) / double(M);
    return std::sin(x) / x;
}

// Interval k + P of the period holds -y_k and its twiddle exp(-2 pi i h (k + P) / M) is
// (-1)^h times that of k, since M = 2P. So the sum over the period is twice the sum over
// the first half wave for odd h, and exactly 0 for even h.
double amplitudeFromHalfSum(Complex halfSum, int h, std::size_t M)
{
    if (h % 2 == 0)
        return 0.0;
    const Complex c = (2.0 * halfSum / double(M)) * holdFactor(h, M);
    return 2.0 * std::abs(c);
}

// 1 / hold^2 - 1 for the fundamental, x = pi / M: (x - sin x)(x + sin x) / sin^2 x, with
// x - sin x from its series, which has no cancellation (x is at most pi / 2).
double holdExcess(std::size_t M)
{
    const long double x = std::numbers::pi_v<long double> / (long double)M;
    long double term = x * x * x / 6;
    long double difference = 0; // x - sin x
    for (int n = 1; n < 40 && term != 0; ++n) {
        difference += term;
        term = -term * x * x / ((2 * n + 2) * (2 * n + 3));
    }
    const long double s = std::sin(x);
    return double(difference * (x + s) / (s * s));
}

// The loops below run over every entry of every table of a sweep. Where the processor has
// AVX2 they are built for it too; the build leaves a * b + c unfused (ISO C++ mode), so
// both versions do the same operations in the same order and give the same bits.
// A sanitizer's runtime is not ready when the loader runs the choosers of such functions:
// sanitized builds take the plain version.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)                  \
    && !defined(__SANITIZE_THREAD__)
#define VANTREL_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VANTREL_WIDE_LOOP
#endif

constexpr std::size_t kLanes = 4;

// Sums run in kLanes lanes, each summed apart and then all in a fixed order: the figures
// do not depend on how the compiler or the machine lays out the loop.

// s_k = sin(pi k / P) and c_k = cos(pi k / P), each where given, for k = 0 .. last: an
// exact anchor every 256 values times a rotation within the block, which is itself the
// product of two exact ones, so each twiddle is off by a few roundings and there is no
// drifting recurrence.
VANTREL_WIDE_LOOP
void twiddles(std::size_t P, std::size_t last, double *c, double *s)
{
    constexpr std::size_t kFine = 16;
    constexpr std::size_t kBlock = kFine * kFine;
    const double turn = std::numbers::pi / double(P);
    const std::size_t used = std::min(kBlock, last + 1);
    double fineRe[kFine], fineIm[kFine], rotRe[kBlock], rotIm[kBlock];
    for (std::size_t d = 0; d < kFine; ++d) {
        fineRe[d] = std::cos(turn * double(d));
        fineIm[d] = std::sin(turn * double(d));
    }
    for (std::size_t d0 = 0; d0 < used; d0 += kFine) {
        const double cr = std::cos(turn * double(d0)), ci = std::sin(turn * double(d0));
        for (std::size_t d = 0; d < kFine; ++d) {
            rotRe[d0 + d] = cr * fineRe[d] - ci * fineIm[d];
            rotIm[d0 + d] = cr * fineIm[d] + ci * fineRe[d];
        }
    }
    for (std::size_t k0 = 0; k0 <= last; k0 += kBlock) {
        const double ar = k0 == 0 ? 1.0 : std::cos(turn * double(k0));
        const double ai = k0 == 0 ? 0.0 : std::sin(turn * double(k0));
        const std::size_t n = std::min(last + 1 - k0, kBlock);
        if (s) {
            double *sk = s + k0;
            for (std::size_t d = 0; d < n; ++d)
                sk[d] = ar * rotIm[d] + ai * rotRe[d];
        }
        if (c) {
            double *ck = c + k0;
            for (std::size_t d = 0; d < n; ++d)
                ck[d] = ar * rotRe[d] - ai * rotIm[d];
        }
    }
}

// Four lanes as one value: lane l of a Wide sum is the running sum of lane l. Written with
// the compiler's vector types so that the reversed reads of v_{P-k} need no scalar loop.
typedef double Wide __attribute__((vector_size(kLanes * sizeof(double))));

// These helpers are inlined into each loop: no call passes a Wide, so the warning that
// such a call would differ with and without AVX does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

inline Wide load(const double *p)
{
    Wide w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// p[0], p[-1], p[-2], p[-3].
inline Wide loadDown(const double *p)
{
    const Wide w = load(p - 3);
    return __builtin_shufflevector(w, w, 3, 2, 1, 0);
}

inline double laneTotal(const Wide &w)
{
    return (w[0] + w[1]) + (w[2] + w[3]);
}

// The sums of U and T over the pairs k = 1 .. pairs. v and s start at k = 1 here; high
// points at v_{P-1} and cDown at c_1, and both are read downwards: v_{P-k} is high[1 - k]
// and c_k is cDown[1 - k] (for an even P the cosines are the sines read backwards).
VANTREL_WIDE_LOOP
void pairSums(const double *v, const double *high, const double *cDown, const double *s, std::size_t pairs,
              double &sumU, double &sumT)
{
    Wide u = {}, t = {};
    std::size_t k = 0;
    for (; k + kLanes <= pairs; k += kLanes) {
        const Wide lo = load(v + k), hi = loadDown(high - k);
        u += (lo - hi) * loadDown(cDown - k);
        t += (lo + hi) * load(s + k);
    }
    for (std::size_t l = 0; k < pairs; ++k, ++l) {
        const double lo = v[k], hi = high[-std::ptrdiff_t(k)];
        u[l] += (lo - hi) * cDown[-std::ptrdiff_t(k)];
        t[l] += (lo + hi) * s[k];
    }
    sumU = laneTotal(u);
    sumT = laneTotal(t);
}

// The same for a half wave that is its own mirror (v_{P-k} = v_k): the differences are 0,
// and so is every term of U, as pairSums finds them.
VANTREL_WIDE_LOOP
double mirroredSum(const double *v, const double *s, std::size_t pairs)
{
    Wide t = {};
    std::size_t k = 0;
    for (; k + kLanes <= pairs; k += kLanes) {
        const Wide lo = load(v + k);
        t += (lo + lo) * load(s + k);
    }
    for (std::size_t l = 0; k < pairs; ++k, ++l)
        t[l] += (v[k] + v[k]) * s[k];
    return laneTotal(t);
}

// What the pairs leave after the fit alpha c_k + beta s_k (at P - k: -alpha c_k + beta s_k),
// twice over: (b - 2 beta s)^2 + (a - 2 alpha c)^2 per pair. A mirrored half wave passes
// high = nullptr: its differences are 0.
VANTREL_WIDE_LOOP
double pairRest(const double *v, const double *high, const double *cDown, const double *s, std::size_t pairs,
                double alpha2, double beta2)
{
    Wide r = {};
    std::size_t k = 0;
    for (; k + kLanes <= pairs; k += kLanes) {
        const Wide lo = load(v + k), hi = high ? loadDown(high - k) : lo;
        const Wide even = (lo + hi) - beta2 * load(s + k);
        const Wide odd = (lo - hi) - alpha2 * loadDown(cDown - k);
        r += even * even + odd * odd;
    }
    for (std::size_t l = 0; k < pairs; ++k, ++l) {
        const double lo = v[k], hi = high ? high[-std::ptrdiff_t(k)] : lo;
        const double even = (lo + hi) - beta2 * s[k];
        const double odd = (lo - hi) - alpha2 * cDown[-std::ptrdiff_t(k)];
        r[l] += even * even + odd * odd;
    }
    return laneTotal(r);
}

// The same for a mirrored half wave with alpha = 0, where each odd term is 0 exactly.
VANTREL_WIDE_LOOP
double mirroredRest(const double *v, const double *s, std::size_t pairs, double beta2)
{
    Wide r = {};
    std::size_t k = 0;
    for (; k + kLanes <= pairs; k += kLanes) {
        const Wide lo = load(v + k);
        const Wide even = (lo + lo) - beta2 * load(s + k);
        r += even * even;
    }
    for (std::size_t l = 0; k < pairs; ++k, ++l) {
        const double even = (v[k] + v[k]) - beta2 * s[k];
        r[l] += even * even;
    }
    return laneTotal(r);
}

// The purity of a staircase whose first half wave holds the integers v_0 .. v_{P-1} (the
// table's entries less atr), the second half their negation.
//
// With c_k = cos(pi k / P), s_k = sin(pi k / P), the half sum S = sum v_k exp(-i pi k / P)
// pairs k with P - k (c turns sign there, s does not): S = U - iT with
//   U = v_0 + sum (v_k - v_{P-k}) c_k,   T = v_{P/2} + sum (v_k + v_{P-k}) s_k
// over k = 1 .. (P - 1) / 2, v_{P/2} only for an even P. The differences and sums are
// integers, exact.
//
// THD^2 = mean square / (A_1^2 / 2) - 1 cancels: the two agree to the eighth digit for a
// good table. So the power beyond the fundamental is summed as it is instead: D, the
// squares of what remains of v_k once the fundamental of the sampled values (U and T) is
// taken out, plus what holding each value adds to the fundamental's share. An error e in
// U or T changes D only by about e^2 / P, so D and the THD are right to a few roundings:
//   THD^2 = D P / (2 |S|^2 hold^2) + (1 / hold^2 - 1).
class HalfWaveKernel {
public:
    // v_j = v[j] for j < P; or, `mirrored`, v holds v_0 .. v_{P/2} and v_j = v[min(j, P - j)].
    Purity purity(std::size_t P, int span, const double *v, bool mirrored);

    // Room for every half wave up to P intervals, taken by the thread that calls this: a
    // worker then allocates nothing, and so makes no allocator arena of its own (64 MB of
    // address space each with glibc, which a memory limit may not have).
    void reserve(std::size_t P);

private:
    // c_1 for reading downwards, as the loops take it.
    const double *cosinesDown(std::size_t P, std::size_t pairs);

    std::vector<double> m_c, m_s;
};

void HalfWaveKernel::reserve(std::size_t P)
{
    m_s.reserve(std::max((P - 1) / 2, P / 2) + 1);
    m_c.reserve((P - 1) / 2 + 1);
}

const double *HalfWaveKernel::cosinesDown(std::size_t P, std::size_t pairs)
{
    if (P % 2 == 0)
        return m_s.data() + P / 2 - 1; // c_k = s_{P/2 - k}
    m_c.resize(pairs + 1);
    twiddles(P, pairs, m_c.data(), nullptr);
    std::reverse(m_c.begin() + 1, m_c.end());
    return m_c.data() + pairs;
}

Purity HalfWaveKernel::purity(std::size_t P, int span, const double *v, bool mirrored)
{
    const std::size_t pairs = (P - 1) / 2;
    const double v0 = v[0];
    const bool hasMiddle = P % 2 == 0;
    const double vMiddle = hasMiddle ? v[P / 2] : 0.0;
    // The sines up to the middle, which an even P reads backwards as the cosines; only a
    // half wave with differences needs those.
    const std::size_t sines = std::max(pairs, P / 2);
    m_s.resize(sines + 1);
    twiddles(P, sines, nullptr, m_s.data());
    const double *c = mirrored || pairs == 0 ? nullptr : cosinesDown(P, pairs);
    const double *s = m_s.data() + 1;
    const double *high = mirrored ? nullptr : v + (P - 1);

    double sumU = 0, sumT = 0;
    if (mirrored)
        sumT = mirroredSum(v + 1, s, pairs);
    else
        pairSums(v + 1, high, c, s, pairs, sumU, sumT);
    const double U = v0 + sumU;
    const double T = vMiddle + sumT;

    const std::size_t M = 2 * P;
    const double hold = holdFactor(1, M);
    const double squared = U * U + T * T; // |S|^2, far from overflowing: |U|, |T| < 2^31
    const double magnitude = std::sqrt(squared);
    Purity p;
    p.fundamental = 2.0 * magnitude * hold / (double(P) * std::abs(double(span)));
    if (magnitude == 0) {
        p.thdPercent = std::numeric_limits<double>::infinity();
        return p;
    }

    double D = 0;
    if (P == 1) {
        // M = 2: bins 1 and M - 1 are one, and the sampled values are all fundamental.
        D = -v0 * v0;
    } else {
        const double alpha2 = 4.0 * U / double(P), beta2 = 4.0 * T / double(P);
        double rest = 0;
        if (!mirrored) {
            rest = pairRest(v + 1, high, c, s, pairs, alpha2, beta2);
        } else if (alpha2 == 0) {
            rest = mirroredRest(v + 1, s, pairs, beta2);
        } else {
            // Rare (a mirrored table whose first entry is off the base): the cosines after all.
            rest = pairs == 0 ? 0.0 : pairRest(v + 1, nullptr, cosinesDown(P, pairs), s, pairs, alpha2, beta2);
        }
        const double first = v0 - alpha2 / 2.0;
        D = first * first + rest / 2.0;
        if (hasMiddle) {
            const double middle = vMiddle - beta2 / 2.0;
            D += middle * middle;
        }
    }
    const double ratio = D * double(P) / (2.0 * squared * hold * hold) + holdExcess(M);
    p.thdPercent = 100.0 * std::sqrt(std::max(0.0, ratio));
    return p;
}

// The table's half wave as the kernel takes it: mirrored when it is its own mirror, which
// every symmetric table of an odd count is.
Purity tableFigures(const SampleTable &table, int atrValue, int dcrValue)
{
    const std::size_t P = table.size() - 1;
    std::vector<double> v(P);
    for (std::size_t j = 0; j < P; ++j)
        v[j] = double(int(table[j]) - atrValue);
    bool mirrored = true;
    for (std::size_t k = 1; k <= (P - 1) / 2 && mirrored; ++k)
        mirrored = v[k] == v[P - k];
    HalfWaveKernel kernel;
    return kernel.purity(P, dcrValue - atrValue, v.data(), mirrored);
}

std::optional<Failure> refusalFor(const SampleTable &table, int atrValue, int dcrValue)
{
    if (table.size() < 2)
        return Failure{Fault::CountOutOfRange, QStringLiteral("a table of fewer than 2 entries has no interval")};
    if (dcrValue == atrValue)
        return zeroSpan();
    return std::nullopt;
}

// The processors this process may run on.
unsigned availableThreads()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Threads of the sweep get a small stack: the work keeps a few KB on it, and fifteen
// threads of the default 8 MB would take 120 MB of address space, more than a memory limit
// the rest of the program works under may leave.
constexpr std::size_t kWorkerStack = 256 * 1024;

// Runs work(i, t) for i = 0 .. n - 1 on up to `threads` threads, each taking the next i as
// it becomes free; t (0 .. threads - 1) says which thread runs it. work must only write
// what belongs to its i. Where work throws (a failed allocation), the threads take no
// further i and the first exception is thrown here once they have all ended, so that the
// caller says it once.
template <typename Work> void forEachIndex(std::size_t n, unsigned threads, Work work)
{
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::exception_ptr failure;
        std::size_t n;
        Work *work;
    } shared;
    shared.n = n;
    shared.work = &work;
    auto run = [](Shared &sh, unsigned t) {
        try {
            for (std::size_t i; (i = sh.next.fetch_add(1, std::memory_order_relaxed)) < sh.n;)
                (*sh.work)(i, t);
        } catch (...) {
            if (!sh.failed.exchange(true))
                sh.failure = std::current_exception();
            sh.next.store(sh.n, std::memory_order_relaxed);
        }
    };
    struct Helper {
        Shared *shared;
        unsigned t;
        void (*run)(Shared &, unsigned);
    };
    std::vector<Helper> helpers;
    std::vector<pthread_t> started;
    // Before any thread starts: a vector that grows while they run would move their Helper.
    helpers.reserve(threads > 0 ? threads - 1 : 0);
    started.reserve(helpers.capacity());
    pthread_attr_t attributes;
    const bool attributed = pthread_attr_init(&attributes) == 0;
    if (attributed)
        pthread_attr_setstacksize(&attributes, kWorkerStack);
    for (unsigned t = 1; t < threads; ++t) {
        // A thread that cannot be made (no memory left for its stack, a process limit)
        // leaves its share to the others: the work is taken index by index anyway.
        helpers.push_back({&shared, t, run});
        pthread_t thread;
        const auto body = [](void *helper) -> void * {
            const Helper &h = *static_cast<Helper *>(helper);
            h.run(*h.shared, h.t);
            return nullptr;
        };
        if (pthread_create(&thread, attributed ? &attributes : nullptr, body, &helpers.back()) != 0)
            break;
        started.push_back(thread);
    }
    if (attributed)
        pthread_attr_destroy(&attributes);
    run(shared, 0);
    for (pthread_t thread : started)
        pthread_join(thread, nullptr);
    if (shared.failure)
        std::rethrow_exception(shared.failure);
}

} // namespace

Result<Purity> TablePurity(const SampleTable &table, int atrValue, int dcrValue)
{
    if (const auto refusal = refusalFor(table, atrValue, dcrValue))
        return *refusal;
    return tableFigures(table, atrValue, dcrValue);
}

Result<HarmonicAnalysis> AnalyseHarmonics(const SampleTable &table, int atrValue, int dcrValue, int highest)
{
    if (const auto refusal = refusalFor(table, atrValue, dcrValue))
        return *refusal;
    const int span = dcrValue - atrValue;
    const std::size_t P = table.size() - 1;
    const std::size_t M = 2 * P;

    HarmonicAnalysis a;
    a.samples = int(table.size());
    a.intervalsPerPeriod = int(M);
    // The second half wave is the first negated: the mean is 0 exactly. The squares of the
    // integer entries sum exactly.
    a.dc = 0.0;
    int64_t squares = 0;
    for (std::size_t j = 0; j < P; ++j) {
        const int64_t v = int64_t(table[j]) - atrValue;
        squares += v * v;
    }
    a.rmsSquared = double(squares) / (double(P) * double(span) * double(span));
    a.purity = tableFigures(table, atrValue, dcrValue); // the same figures as the sweep's
    a.harmonics.assign(std::size_t(std::max(1, highest)), 0.0);
    a.harmonics[0] = a.purity.fundamental;
    if (a.harmonics.size() < 3)
        return a;

    // Harmonic h needs exp(-2 pi i h k / M), which is entry (h k) mod M of one table.
    const std::vector<double> half = halfWave(table, atrValue, span);
    std::vector<Complex> twiddle(M);
    for (std::size_t m = 0; m < M; ++m)
        twiddle[m] = std::polar(1.0, -2.0 * std::numbers::pi * double(m) / double(M));
    for (int h = 3; h <= int(a.harmonics.size()); h += 2) {
        Complex sum = 0;
        std::size_t index = 0; // h k mod M, advanced without a product that could overflow
        const std::size_t stride = std::size_t(h) % M;
        for (std::size_t k = 0; k < P; ++k) {
            sum += half[k] * twiddle[index];
            index += stride;
            if (index >= M)
                index -= M;
        }
        a.harmonics[std::size_t(h - 1)] = amplitudeFromHalfSum(sum, h, M);
    }
    return a;
}

std::vector<double> StaircaseHalfWave(const SampleTable &table, int atrValue, int dcrValue)
{
    if (refusalFor(table, atrValue, dcrValue))
        return {};
    return halfWave(table, atrValue, dcrValue - atrValue);
}

Result<Purity> PurityAtCount(const TableInputs &base, int count)
{
    TableInputs in = base;
    in.count = count;
    const auto table = BuildSampleTable(in);
    if (!table)
        return table.failure();
    return TablePurity(*table, in.atrValue, in.dcrValue);
}

double SweepStep(int X, int count)
{
    // 100 |X| / (count - 1) in whole hundredths, a remaining half away from zero. The
    // quotient is never nearer a half than 1 / (2 (count - 1)) without being one, far beyond
    // what the 15 digits of the text form could move, so the text form rounds it the same;
    // and units / 100 is the double nearest to it, as reading its text gives.
    const long long d = count - 1;
    const long long scaled = 100LL * std::abs((long long)X);
    long long units = scaled / d;
    if (2 * (scaled % d) >= d)
        ++units;
    const double step = double(units) / 100.0;
    return X < 0 ? -step : step;
}

Result<std::vector<SweepPoint>> SweepCounts(const TableInputs &base, const std::vector<int> &counts, unsigned threads)
{
    if (counts.empty())
        return std::vector<SweepPoint>{};
    // The count rule for a whole count, without its floating-point remainder per count.
    for (int n : counts)
        if (n < SampleCount::kSmallestKept || n > SampleCount::kLargest || n % 2 == 0)
            return Failure{Fault::CountOutOfRange,
                           QStringLiteral("the counts must be odd, from %1 to %2")
                               .arg(SampleCount::kSmallestKept)
                               .arg(qint64(SampleCount::kLargest))};
    if (base.dcrValue == base.atrValue)
        return zeroSpan();
    {
        // The period and the registers are refused as the table of the first count is.
        TableInputs first = base;
        first.count = counts.front();
        const auto table = BuildSampleTable(first);
        if (!table)
            return table.failure();
    }
    const double X = *tablePeriod(base.periodLength);
    const int atr = base.atrValue;
    const int span = int(base.dcrValue) - atr;
    if (threads == 0)
        threads = availableThreads();
    threads = std::min<unsigned>(threads, unsigned(std::min<std::size_t>(counts.size(), 64)));

    // Counts whose rounded step is the same have the same angles and so the same entries:
    // each run of such counts shares one list of entries, long enough for its largest table.
    struct Group {
        double step;
        int largest;    // count
        double *values; // entries less atr, 0 .. the largest table's last computed index
        std::size_t length;
    };
    std::vector<Group> groups;
    std::vector<std::size_t> groupOf(counts.size());
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const double step = SweepStep(int(X), counts[c]);
        if (groups.empty() || groups.back().step != step)
            groups.push_back({step, counts[c], nullptr, 0});
        groups.back().largest = std::max(groups.back().largest, counts[c]);
        groupOf[c] = groups.size() - 1;
    }
    std::size_t total = 0;
    for (Group &g : groups) {
        const SampleCount n(g.largest);
        g.length = std::size_t(base.symmetric ? n.middle() : n.last()) + 1;
        total += g.length;
    }
    // Every entry is written below before it is read: none is zero-filled first.
    const auto values = std::make_unique_for_overwrite<double[]>(total);
    total = 0;
    for (Group &g : groups) {
        g.values = values.get() + total;
        total += g.length;
    }

    // Each entry as BuildSampleTable makes it, and with its range check.
    std::atomic<bool> outOfRange{false};
    forEachIndex(groups.size(), threads, [&](std::size_t i, unsigned) {
        const Group &g = groups[i];
        for (std::size_t j = 0; j < g.length; ++j) {
            const double s = std::sin(SampleAngle(double(j), g.step, X));
            const double r = std::nearbyint(double(span) * s);
            const double v = double(atr) + r;
            if (!(v >= double(std::numeric_limits<int16_t>::min()) && v <= double(std::numeric_limits<int16_t>::max())))
                outOfRange = true;
            g.values[j] = r;
        }
    });
    if (outOfRange)
        return Failure{Fault::ValueOutOfRange, QStringLiteral("a table value does not fit 16 bits")};

    // The largest counts first, so that no thread is left with a long one at the end.
    std::vector<std::size_t> order(counts.size());
    for (std::size_t c = 0; c < order.size(); ++c)
        order[c] = c;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return counts[x] > counts[y]; });
    std::vector<SweepPoint> points(counts.size());
    std::vector<HalfWaveKernel> kernels(threads);
    const int largest = *std::max_element(counts.begin(), counts.end());
    for (HalfWaveKernel &kernel : kernels)
        kernel.reserve(std::size_t(largest) - 1);
    forEachIndex(order.size(), threads, [&](std::size_t i, unsigned t) {
        const std::size_t c = order[i];
        HalfWaveKernel &kernel = kernels[t];
        const Group &g = groups[groupOf[c]];
        const std::size_t P = std::size_t(counts[c]) - 1;
        points[c] = {counts[c], kernel.purity(P, span, g.values, base.symmetric)};
    });
    return points;
}

Result<std::vector<SweepPoint>> SweepSampleCounts(const TableInputs &base, int from, int to, unsigned threads)
{
    if (!SampleCount(from).keptByCountRule() || !SampleCount(to).keptByCountRule() || from > to)
        return Failure{Fault::CountOutOfRange,
                       QStringLiteral("the counts must be odd, from %1 to %2, the first not above the last")
                           .arg(SampleCount::kSmallestKept)
                           .arg(qint64(SampleCount::kLargest))};
    if (base.dcrValue == base.atrValue)
        return zeroSpan();
    std::vector<int> counts;
    counts.reserve(std::size_t((to - from) / 2 + 1));
    for (int n = from; n <= to; n += 2)
        counts.push_back(n);
    return SweepCounts(base, counts, threads);
}

} // namespace vantrel
