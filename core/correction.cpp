#include "core/correction.h"

#include "core/complexmath.h"
#include "core/deadtime.h"
#include "core/periodicsolver.h"
#include "core/stage.h"
#include "core/stagefilter.h"
#include "core/stagesource.h"
#include "core/timer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

using stage::Complex;
using stage::mul;
using stage::quotient;
using stage::turn;

// The odd orders 1, 3, .., 49 the search sees (the even ones are 0: the source is half-wave
// antisymmetric), index k for order 2k + 1.
constexpr int kOrders = 25;
// The search keeps the fundamental within this part of kCorrectionHold: the figures of
// SimulateStage come from sums of their own, whose rounding must not cross the bound.
constexpr double kBand = 0.8 * kCorrectionHold;
// The neighbours a paired move reaches: enough that a +1 / -1 pair holds the fundamental
// while it moves a harmonic, few enough that a sweep stays O(N).
constexpr int kPairReach = 12;
// A bound on the sweeps, so that the time is bounded whatever the table; the search ends
// long before it in practice.
constexpr int kMaxSweeps = 200;
// The forced pairs tried after the first descent: each costs the same whatever the count.
constexpr int kKicks = 4000;
constexpr long long kSweepWork = 2'000'000;
// The descent ends when a sweep lowers the distortion by less than this part of it.
constexpr double kSlowSweep = 0.01;
// THD 2-50 (as a ratio) below which the search stops: -140 dB, far below the tick's reach
// at any count where the tick matters and below what any bench measures.
constexpr double kCleanThd = 1e-7;
// The bridge's sign pattern is taken again from the corrected table at most this often; a
// pattern that still changes then is refused rather than looped on.
constexpr int kPatternRounds = 10;
// The part of the harmonics' amplitude left after the search by which the pattern's change
// may move them and still be the pattern the table was corrected against.
constexpr double kPatternHold = 0.1;
// Rounds whose tables play no cleaner than the best so far, after which a pattern that keeps
// changing ends the rounds: the search is then going round the same few patterns.
constexpr int kStaleRounds = 2;
// The forced pairs of a search after the pattern changed: it starts near its minimum.
constexpr int kRefineKicks = 2000;

struct Orders {
    std::array<double, kOrders> weight{}; // (|G_h| |H(j w_h)| / h)^2: the harmonic's share of the output
    std::array<Complex, kOrders> up{};    // 1 - e^{-j 2 pi h / D}: the change a +1 tick brings, over the phasor
    std::array<Complex, kOrders> down{};  // 1 - e^{+j 2 pi h / D}
};

// The pulse train's sums: S_h = sum_j e^{-j w_h t_j} (1 - e^{-j w_h tau_j}) over the first
// half wave's entries, with the end phasors p_{j,h} = e^{-j w_h (t_j + tau_j)} kept per entry.
class Train {
public:
    Train(const StageTiming &timing, const StageParams &params, int entries)
        : m_entries(entries), m_P(timer::periodTicks(timing.atrValue)), m_K(timing.hold)
    {
        const long long M = 2LL * entries;
        m_D = M * m_K * m_P;
        const double T = double(m_P) / timing.counterHz;
        const double sineSeconds = double(M) * m_K * T;
        for (int k = 0; k < kOrders; ++k) {
            const long long h = 2LL * k + 1;
            const double w = 2 * std::numbers::pi * double(h) / sineSeconds;
            Complex hold(0, 0);
            for (int m = 0; m < m_K; ++m)
                hold += turn((h * m) % (M * m_K), M * m_K);
            m_hold[std::size_t(k)] = hold;
            const double gain = std::abs(hold) * std::abs(StageTransfer(params, w)) / double(h);
            m_orders.weight[std::size_t(k)] = gain * gain;
            m_orders.up[std::size_t(k)] = Complex(1, 0) - turn(h, m_D);
            m_orders.down[std::size_t(k)] = Complex(1, 0) - std::conj(turn(h, m_D));
            Complex base(0, 0);
            for (int j = 0; j < entries; ++j)
                base += turn((h * j) % M, M);
            m_base[std::size_t(k)] = base;
        }
        m_phasors.resize(std::size_t(entries) * kOrders);
        m_width.assign(std::size_t(entries), 0);
    }

    int periodTicks() const { return m_P; }
    long long ticksPerSine() const { return m_D; }
    const Orders &orders() const { return m_orders; }
    // G_h = sum over the hold of e^{-j w_h m T}: a source's coefficient c_h is
    // G_h V n S_h / (j pi h) for the sums S_h here.
    const Complex &holdSum(int k) const { return m_hold[std::size_t(k)]; }

    // A fixed source term added to the sums (the bridge's error for a fixed sign pattern),
    // in the sums' units; the sums follow.
    const std::array<Complex, kOrders> &extra() const { return m_extra; }
    void setExtra(const std::array<Complex, kOrders> &extra)
    {
        m_extra = extra;
        resum();
    }

    void setWidths(const std::vector<int> &widths)
    {
        for (int j = 0; j < m_entries; ++j)
            setPhasors(j, widths[std::size_t(j)]);
        resum();
    }
    int width(int j) const { return m_width[std::size_t(j)]; }
    const Complex *phasors(int j) const { return &m_phasors[std::size_t(j) * kOrders]; }
    const std::array<Complex, kOrders> &sums() const { return m_sum; }

    // Entry j's width by delta ticks; the sums follow by the closed-form change.
    void move(int j, int delta)
    {
        const Complex *p = phasors(j);
        const auto &r = delta > 0 ? m_orders.up : m_orders.down;
        for (int k = 0; k < kOrders; ++k)
            m_sum[std::size_t(k)] += mul(p[k], r[std::size_t(k)]);
        setPhasors(j, m_width[std::size_t(j)] + delta);
    }

    void restore(const std::array<Complex, kOrders> &sums) { m_sum = sums; }

    // The sums again from the phasors, so that the incremental changes leave no drift.
    void resum()
    {
        for (int k = 0; k < kOrders; ++k) {
            Complex s = m_base[std::size_t(k)] + m_extra[std::size_t(k)];
            for (int j = 0; j < m_entries; ++j)
                s -= m_phasors[std::size_t(j) * kOrders + std::size_t(k)];
            m_sum[std::size_t(k)] = s;
        }
    }

    // sum over h >= 3 of weight |S_h|^2: THD 2-50 squared times the fundamental's weight.
    double distortion() const
    {
        double f = 0;
        for (int k = 1; k < kOrders; ++k)
            f += m_orders.weight[std::size_t(k)] * std::norm(m_sum[std::size_t(k)]);
        return f;
    }

private:
    void setPhasors(int j, int w)
    {
        m_width[std::size_t(j)] = w;
        const long long n = ((long long)j * m_K * m_P + w) % m_D;
        const Complex z = turn(n, m_D);
        const Complex z2 = mul(z, z);
        Complex *p = &m_phasors[std::size_t(j) * kOrders];
        p[0] = z;
        for (int k = 1; k < kOrders; ++k)
            p[k] = mul(p[k - 1], z2);
    }

    int m_entries;
    int m_P;
    int m_K;
    long long m_D = 0;
    Orders m_orders;
    std::array<Complex, kOrders> m_base{};
    std::array<Complex, kOrders> m_hold{};
    std::array<Complex, kOrders> m_extra{};
    std::array<Complex, kOrders> m_sum{};
    std::vector<Complex> m_phasors;
    std::vector<int> m_width;
};

std::vector<int> widthsOf(const SampleTable &table, int atr, int P)
{
    std::vector<int> w(table.size() - 1);
    for (std::size_t j = 0; j + 1 < table.size(); ++j)
        w[j] = std::clamp(timer::pulseTicks(atr, table[j]), 0, P);
    return w;
}

// Natural sampling: the pulse of entry j ends on the sine, d = a sin(w (t + d)) in ticks,
// t the middle of the entry's hold, solved by Newton's steps (a w < 1 keeps it a contraction).
std::vector<int> naturalWidths(int entries, int P, int K, long long D, double amplitude)
{
    std::vector<int> w(static_cast<std::size_t>(entries));
    const double beta = 2 * std::numbers::pi / double(D);
    for (int j = 0; j < entries; ++j) {
        const double start = double(j) * K * P + 0.5 * (K - 1) * P;
        double d = amplitude * std::sin(beta * start);
        for (int step = 0; step < 6; ++step) {
            const double phase = beta * (start + d);
            const double f = d - amplitude * std::sin(phase);
            const double slope = 1 - amplitude * beta * std::cos(phase);
            d -= f / slope;
        }
        w[std::size_t(j)] = std::clamp(int(std::lround(d)), 0, P - 1);
    }
    return w;
}

struct Candidate {
    double change = 0;
    int second = -1; // the paired entry, -1 for a single move
    int delta1 = 0;
    int delta2 = 0;
};

class Search {
public:
    Search(Train &train, double target, int entries)
        : m_train(train), m_target(target), m_lowest(target * target * (1 - kBand) * (1 - kBand)),
          m_highest(target * target * (1 + kBand) * (1 + kBand)), m_singleVersion(std::size_t(entries), 0),
          m_single(2 * std::size_t(entries), 0.0)
    {
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < kOrders; ++k)
                    m_cross[std::size_t(a)][std::size_t(b)][std::size_t(k)] =
                        mul(std::conj(step(a ? 1 : -1)[std::size_t(k)]), step(b ? 1 : -1)[std::size_t(k)]);
    }

    // The widths within the band around the target fundamental: the single moves that pull
    // towards it, the least harmful first. The scaled natural sampling starts within a few
    // ticks of it, so a few hundred moves are more than enough.
    void holdFundamental(int entries)
    {
        for (int guard = 0; guard < 256; ++guard) {
            const double ratio = std::abs(m_train.sums()[0]) / m_target - 1;
            if (std::abs(ratio) <= 0.5 * kBand)
                return;
            const bool up = ratio < 0;
            double bestChange = std::numeric_limits<double>::infinity();
            int bestEntry = -1, bestDelta = 0;
            for (int j = 0; j < entries; ++j)
                for (int delta : {-1, 1}) {
                    if (!fits(j, delta))
                        continue;
                    const double after = std::abs(m_train.sums()[0] + single(j, delta)) / m_target - 1;
                    if ((after > ratio) != up)
                        continue;
                    const double change = singleChange(j, delta);
                    if (change < bestChange) {
                        bestChange = change;
                        bestEntry = j;
                        bestDelta = delta;
                    }
                }
            if (bestEntry < 0)
                return;
            apply(bestEntry, bestDelta);
        }
    }

    // One sweep over the entries first .. last - 1 (pairs reach up to `entries`); the
    // accepted moves.
    long long sweep(int entries, int first, int last)
    {
        long long accepted = 0;
        for (int j = first; j < last; ++j) {
            Candidate best{.change = -1e-12 * distortion()};
            bool found = false;
            const Complex s1 = m_train.sums()[0];
            for (int delta : {-1, 1}) {
                if (!fits(j, delta) || !holds(s1 + single(j, delta)))
                    continue;
                const double change = singleChange(j, delta);
                if (change < best.change) {
                    best = {.change = change, .second = -1, .delta1 = delta, .delta2 = 0};
                    found = true;
                }
            }
            const Complex *p = m_train.phasors(j);
            for (int k = j + 1; k < std::min(entries, j + 1 + kPairReach); ++k) {
                // The pair's change: both singles and twice the sum of a Re(conj(d_j) d_k),
                // d = p r, that is a Re(conj(p_j) p_k conj(r_1) r_2) over the orders.
                const Complex *q = m_train.phasors(k);
                std::array<double, kOrders> xr, xi;
                for (int h = 1; h < kOrders; ++h) {
                    const double wr = p[h].real() * q[h].real() + p[h].imag() * q[h].imag();
                    const double wi = p[h].real() * q[h].imag() - p[h].imag() * q[h].real();
                    xr[std::size_t(h)] = m_train.orders().weight[std::size_t(h)] * wr;
                    xi[std::size_t(h)] = m_train.orders().weight[std::size_t(h)] * wi;
                }
                for (int d1 : {-1, 1}) {
                    if (!fits(j, d1))
                        continue;
                    for (int d2 : {-1, 1}) {
                        if (!fits(k, d2) || !holds(s1 + single(j, d1) + single(k, d2)))
                            continue;
                        const auto &rr = m_cross[d1 > 0][d2 > 0];
                        double cross = 0;
                        for (int h = 1; h < kOrders; ++h)
                            cross += xr[std::size_t(h)] * rr[std::size_t(h)].real()
                                - xi[std::size_t(h)] * rr[std::size_t(h)].imag();
                        const double change = singleChange(j, d1) + singleChange(k, d2) + 2 * cross;
                        if (change < best.change) {
                            best = {.change = change, .second = k, .delta1 = d1, .delta2 = d2};
                            found = true;
                        }
                    }
                }
            }
            if (!found)
                continue;
            apply(j, best.delta1);
            if (best.second >= 0)
                apply(best.second, best.delta2);
            ++accepted;
        }
        return accepted;
    }

    // Sweeps over the whole table until none improves; the accepted moves.
    long long descend(int entries, int &sweeps)
    {
        long long moves = 0;
        // The work of a sweep grows with the count: the sweeps are bounded to about
        // kSweepWork entries in all, so that the largest table takes a few seconds.
        const int most = std::clamp(int(kSweepWork / entries), 8, kMaxSweeps);
        while (sweeps < most && !clean()) {
            const double before = m_train.distortion();
            const long long accepted = sweep(entries, 0, entries);
            m_train.resum();
            ++m_version;
            ++sweeps;
            moves += accepted;
            // A sweep that gains less than kSlowSweep of the distortion ends the descent:
            // with many entries the search could walk on through moves of no measurable gain.
            if (accepted == 0 || m_train.distortion() > (1 - kSlowSweep) * before)
                break;
        }
        return moves;
    }

    // Below kCleanThd nothing more is worth a move.
    bool clean() const
    {
        return m_train.distortion() <= kCleanThd * kCleanThd * m_train.orders().weight[0] * m_target * m_target;
    }

    // A search beyond the first local minimum: a +1 / -1 pair of neighbours forced, the
    // entries around it searched again, kept when the distortion fell and undone otherwise.
    // The pairs come from a fixed sequence: the same inputs give the same table.
    long long perturb(int entries, int kicks)
    {
        // The entries searched on either side of the forced pair, and the sweeps over them.
        constexpr int kAround = 8;
        constexpr int kRounds = 2;
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        const auto next = [&state](std::uint64_t range) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return (state >> 33) % range;
        };
        long long kept = 0;
        for (int kick = 0; kick < kicks && !clean(); ++kick) {
            const int j = int(next(std::uint64_t(entries)));
            const int k = j + 1 + int(next(kPairReach));
            const int d = next(2) ? 1 : -1;
            if (k >= entries || !fits(j, d) || !fits(k, -d))
                continue;
            const double before = m_train.distortion();
            const std::array<Complex, kOrders> sums = m_train.sums();
            m_log.clear();
            m_logging = true;
            apply(j, d);
            apply(k, -d);
            if (holds(m_train.sums()[0])) {
                const int first = std::max(0, j - kAround);
                const int last = std::min(entries, k + kAround);
                for (int round = 0; round < kRounds && sweep(entries, first, last) > 0; ++round) { }
            }
            m_logging = false;
            if (holds(m_train.sums()[0]) && m_train.distortion() < before * (1 - 1e-9)) {
                kept += (long long)m_log.size();
                continue;
            }
            // The widths back, and the sums as they were, exactly.
            for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
                apply(it->first, -it->second);
            m_train.restore(sums);
        }
        m_train.resum();
        ++m_version;
        return kept;
    }

    bool holds(const Complex &s1) const
    {
        const double n = std::norm(s1);
        return n >= m_lowest && n <= m_highest;
    }

private:
    void apply(int j, int delta)
    {
        m_train.move(j, delta);
        ++m_version;
        if (m_logging)
            m_log.emplace_back(j, delta);
    }

    bool fits(int j, int delta) const
    {
        const int w = m_train.width(j) + delta;
        return w >= 0 && w <= m_train.periodTicks() - 1;
    }
    const std::array<Complex, kOrders> &step(int delta) const
    {
        return delta > 0 ? m_train.orders().up : m_train.orders().down;
    }
    Complex single(int j, int delta) const { return mul(m_train.phasors(j)[0], step(delta)[0]); }

    // The change of the distortion sum by entry j's move: sum a |S + p r|^2 - a |S|^2, kept
    // until the sums change.
    double singleChange(int j, int delta)
    {
        if (m_singleVersion[std::size_t(j)] != m_version) {
            m_singleVersion[std::size_t(j)] = m_version;
            m_single[2 * std::size_t(j)] = computeSingle(j, -1);
            m_single[2 * std::size_t(j) + 1] = computeSingle(j, 1);
        }
        return m_single[2 * std::size_t(j) + (delta > 0)];
    }

    double computeSingle(int j, int delta) const
    {
        const Complex *p = m_train.phasors(j);
        const auto &r = step(delta);
        const auto &a = m_train.orders().weight;
        const auto &s = m_train.sums();
        double change = 0;
        for (int k = 1; k < kOrders; ++k) {
            const Complex d = mul(p[k], r[std::size_t(k)]);
            change += a[std::size_t(k)]
                * (2 * (s[std::size_t(k)].real() * d.real() + s[std::size_t(k)].imag() * d.imag()) + std::norm(d));
        }
        return change;
    }

    double distortion()
    {
        if (m_distortionVersion != m_version) {
            m_distortionVersion = m_version;
            m_distortion = m_train.distortion();
        }
        return m_distortion;
    }

    Train &m_train;
    double m_target;
    double m_lowest; // |S_1|^2 the band allows
    double m_highest;
    bool m_logging = false;
    // The sums' version: the cached single changes and distortion hold for one.
    unsigned long long m_version = 1;
    std::vector<unsigned long long> m_singleVersion;
    std::vector<double> m_single;
    unsigned long long m_distortionVersion = 0;
    double m_distortion = 0;
    std::array<std::array<std::array<Complex, kOrders>, 2>, 2> m_cross{}; // conj(r_1) r_2 by the moves' signs
    std::vector<std::pair<int, int>> m_log;
};

bool bridged(const StageParams &p)
{
    return p.deadTime != 0 || p.diodeDrop != 0 || p.switchDrop != 0;
}

// The bridge (core/deadtime.h) playing the widths: the sign pattern its steady state
// latched, its source's sums in the train's units, and per entry the volt-seconds its drive
// differs from the ideal pulse by, in ticks of V n, over one of the entry's PWM periods.
struct BridgePlay {
    std::vector<signed char> latched;
    std::array<Complex, kOrders> sums{};
    std::vector<double> error;
};

Result<BridgePlay> playOnBridge(const std::vector<int> &widths, const Train &train, const CorrectionInputs &in)
{
    SampleTable table(widths.size() + 1, int16_t(in.timing.atrValue));
    for (std::size_t j = 0; j < widths.size(); ++j)
        table[j] = int16_t(in.timing.atrValue + widths[j]);
    const double height = in.params.busVolts * in.params.turns;
    const stage::Playback pb = stage::playbackOf(table, in.timing, height, false);
    const stage::BridgeDrive drive(pb, in.params);
    const stage::Filter filter(in.params);
    const stage::SegmentSolver solver(filter, drive);
    auto solved = stage::SolveBridge(solver, drive);
    if (!solved)
        return solved.failure();
    const stage::BridgeSolution &sol = *solved;
    const stage::BridgeSpectrum::Height heightOf = [&sol](std::size_t index, const stage::BridgeSegment &s) {
        return sol.height(index, s);
    };
    const stage::BridgeSpectrum spectrum(drive, heightOf);
    const std::vector<Complex> c = spectrum.coefficients(1, 2 * kOrders - 1);
    BridgePlay out;
    out.latched = sol.latched;
    for (int k = 0; k < kOrders; ++k) {
        const double h = 2.0 * k + 1;
        out.sums[std::size_t(k)] =
            quotient(mul(c[std::size_t(k)], Complex(0, std::numbers::pi * h)), height * train.holdSum(k));
    }
    out.error.assign(widths.size(), 0.0);
    stage::BridgeSegment seg[stage::kBridgeSegmentsMaximum];
    std::size_t index = 0;
    const double perTick = in.timing.counterHz / (height * in.timing.hold);
    for (long long k = 0; k < pb.halfPeriods(); ++k) {
        const int n = drive.segments(k, seg);
        double area = 0;
        for (int s = 0; s < n; ++s, ++index) {
            const stage::StretchDrive d = sol.height(index, seg[s]);
            const double t = drive.seconds(seg[s]);
            const double split = std::clamp(d.split, 0.0, t);
            area += d.first * split + d.second * (t - split) - seg[s].ideal * t;
        }
        out.error[std::size_t(k / in.timing.hold)] += area * perTick;
    }
    return out;
}

// The bridge's error against the ideal pulses of the train's widths, as the train's fixed
// source term: its sums then are the bridge's own for the pattern `play` latched.
void takeError(Train &train, const BridgePlay &play)
{
    train.setExtra({});
    std::array<Complex, kOrders> extra{};
    for (int k = 0; k < kOrders; ++k)
        extra[std::size_t(k)] = play.sums[std::size_t(k)] - train.sums()[std::size_t(k)];
    train.setExtra(extra);
}

std::vector<int> widthsOf(const Train &train, int entries)
{
    std::vector<int> w(std::size_t(entries), 0);
    for (int j = 0; j < entries; ++j)
        w[std::size_t(j)] = train.width(j);
    return w;
}

// One search from the train's widths: the fundamental into the band, a descent, forced
// pairs, a descent again.
long long searchFrom(Train &train, double target, int entries, int &sweeps)
{
    Search search(train, target, entries);
    search.holdFundamental(entries);
    int own = 0;
    long long moves = search.descend(entries, own);
    moves += search.perturb(entries, kKicks);
    moves += search.descend(entries, own);
    sweeps += own;
    return moves;
}

// The search again after a change of the source term: the fundamental back into the band, a
// descent from the widths it had reached, and `kicks` forced pairs.
long long refine(Train &train, double target, int entries, int kicks, int &sweeps)
{
    Search search(train, target, entries);
    search.holdFundamental(entries);
    int own = 0;
    long long moves = search.descend(entries, own);
    if (kicks > 0) {
        moves += search.perturb(entries, kicks);
        moves += search.descend(entries, own);
    }
    sweeps += own;
    return moves;
}

// CorrectionWork's measures, in simulated PWM periods: the forced pairs of a search (about
// 150 ms) and one entry in one sweep (about 1.2 us, its paired moves among it).
constexpr double kForcedPairsWork = 1.2e7;
constexpr double kEntrySweepWork = 100;

} // namespace

double CorrectionWork(int entries, bool bridge, double playback)
{
    const double n = std::max(entries, 1);
    const double sweeps = std::clamp(double(kSweepWork) / n, 8.0, double(kMaxSweeps));
    double work = kForcedPairsWork + kEntrySweepWork * n * sweeps;
    if (bridge)
        work += (kPatternRounds + 1) * playback;
    return work;
}

Result<CorrectionResult> CorrectTable(const CorrectionInputs &in)
{
    if (in.table.size() < 3)
        return Failure{Fault::CountOutOfRange, QStringLiteral("the table must have at least 3 entries")};
    if (const auto fault = StageRefusal(in.params, in.timing))
        return Failure{Fault::ValueOutOfRange, fault->detail};
    const int atr = in.timing.atrValue;
    if (in.dcrValue <= atr || in.dcrValue > defaults::kRegisterTop)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the duty register must lie above the frequency register and at most 4095")};
    for (const int16_t v : in.table)
        if (v < atr || v > defaults::kRegisterTop)
            return Failure{Fault::ValueOutOfRange,
                           QStringLiteral("the table's entries must lie within the frequency register .. 4095")};

    const int entries = int(in.table.size()) - 1;
    Train train(in.timing, in.params, entries);
    const int P = train.periodTicks();
    const std::vector<int> uncorrected = widthsOf(in.table, atr, P);
    train.setWidths(uncorrected);
    // Through the bridge the fundamental held is the uncorrected table's through the same
    // bridge, dead time and drops included: what the stage plays today.
    const bool bridge = bridged(in.params);
    std::optional<BridgePlay> played;
    if (bridge) {
        auto play = playOnBridge(uncorrected, train, in);
        if (!play)
            return play.failure();
        played = std::move(*play);
        takeError(train, *played);
    }
    const double target = std::abs(train.sums()[0]);
    const double uncorrectedDistortion = train.distortion();
    if (!(target > 0))
        return Failure{Fault::ValueOutOfRange, QStringLiteral("the table plays no fundamental to hold")};

    // Natural sampling with its amplitude matched to the uncorrected fundamental: the sums
    // are nearly proportional to it, so a few scalings settle it to the rounding. Through
    // the bridge each width also takes back what the uncorrected pattern's dead time and
    // drops took from its period (or gave to it): the first-order compensation, which the
    // search then refines against the bridge's error as a fixed source term.
    double amplitude = double(in.dcrValue - atr);
    std::vector<int> widths;
    for (int round = 0; round < 4; ++round) {
        widths = naturalWidths(entries, P, in.timing.hold, train.ticksPerSine(), amplitude);
        if (played)
            for (int j = 0; j < entries; ++j)
                widths[std::size_t(j)] =
                    std::clamp(widths[std::size_t(j)] - int(std::lround(played->error[std::size_t(j)])), 0, P - 1);
        train.setWidths(widths);
        const double ratio = std::abs(train.sums()[0]) / target;
        if (std::abs(ratio - 1) < 0.25 * kBand)
            break;
        amplitude /= ratio;
    }

    CorrectionResult result;
    result.natural = in.table;
    for (int j = 0; j < entries; ++j)
        result.natural[std::size_t(j)] = int16_t(atr + widths[std::size_t(j)]);

    // Through the bridge the first search is against the uncorrected table's pattern, which
    // the rounds below revise: its forced pairs wait for the pattern that holds.
    result.moves =
        bridge ? refine(train, target, entries, 0, result.sweeps) : searchFrom(train, target, entries, result.sweeps);

    // The bridge's pattern is that of the uncorrected table's current; the corrected table's
    // current may latch differently where it is near zero. Its pattern is taken again, the
    // error with it, and the search goes on from the corrected widths until the pattern the
    // table was corrected against is the one it plays.
    if (bridge) {
        // Each round's table is played through the bridge: its distortion with its own
        // error is exact, so the best of them is known whether or not the pattern settles.
        std::vector<int> best;
        double bestDistortion = uncorrectedDistortion;
        bool settled = false;
        bool polished = false;
        int stale = 0; // rounds that hold the fundamental since the best table
        for (int round = 0; round < kPatternRounds; ++round) {
            auto play = playOnBridge(widthsOf(train, entries), train, in);
            if (!play)
                return play.failure();
            const std::array<Complex, kOrders> was = train.extra();
            played = std::move(*play);
            takeError(train, *played);
            // The pattern holds when what changed in it (a stretch where the current
            // reaches zero at its very end latches either way, a crossing's instant moves
            // by a tick's share) moves the harmonics 3..49 by less than kPatternHold of what
            // is left of them, and the fundamental stays within its band.
            double change = 0;
            for (int k = 1; k < kOrders; ++k)
                change += train.orders().weight[std::size_t(k)]
                    * std::norm(train.extra()[std::size_t(k)] - was[std::size_t(k)]);
            const double floor = kCleanThd * kCleanThd * train.orders().weight[0] * target * target;
            const bool holds = std::abs(std::abs(train.sums()[0]) / target - 1) <= kBand;
            const bool same = holds && change <= kPatternHold * kPatternHold * std::max(train.distortion(), floor);
            ++result.patternRounds;
            if (holds && train.distortion() < bestDistortion) {
                bestDistortion = train.distortion();
                best = widthsOf(train, entries);
                stale = 0;
            } else if (holds && ++stale >= kStaleRounds)
                break;
            if (same && polished) {
                settled = true;
                break;
            }
            // The rounds until the pattern holds search without forced pairs; once it holds,
            // one search with them polishes the table, which is played once more.
            polished = same;
            result.moves += refine(train, target, entries, same ? kRefineKicks : 0, result.sweeps);
        }
        result.patternSettled = settled;
        if (!best.empty() && widthsOf(train, entries) != best) {
            // The best table played: the last one when the pattern settled on it; else a
            // stretch where the current is near zero that latches one way for one table and
            // the other way for the next (the bridge's current stopping at zero, or not),
            // so that no table is corrected against its own pattern there.
            train.setWidths(best);
            auto play = playOnBridge(best, train, in);
            if (!play)
                return play.failure();
            takeError(train, *play);
        }
        if (best.empty())
            return Failure{Fault::ValueOutOfRange,
                           QStringLiteral("dead-time: the corrected table's diode pattern did not settle in %1 "
                                          "rounds and no table it gave played cleaner than the uncorrected one "
                                          "with its fundamental held")
                               .arg(kPatternRounds)};
    }

    {
        const double ratio = std::abs(train.sums()[0]) / target;
        if (!(std::abs(ratio - 1) <= kBand))
            return Failure{
                Fault::ValueOutOfRange,
                QStringLiteral("the corrected table cannot hold the fundamental within the registers' range")};
    }

    result.entries = in.table;
    for (int j = 0; j < entries; ++j) {
        result.entries[std::size_t(j)] = int16_t(atr + train.width(j));
        const int moved = std::abs(int(result.entries[std::size_t(j)]) - int(in.table[std::size_t(j)]));
        result.movedEntries += moved != 0;
        result.largestMove = std::max(result.largestMove, moved);
    }
    return result;
}

} // namespace vantrel
