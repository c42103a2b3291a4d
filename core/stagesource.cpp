#include "core/stagesource.h"

#include "core/timer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::stage {

Playback playbackOf(const SampleTable &table, const StageTiming &timing, double height, bool staircase)
{
    Playback pb;
    pb.periodTicks = timer::periodTicks(timing.atrValue);
    pb.counterHz = timing.counterHz;
    pb.hold = timing.hold;
    pb.period = double(pb.periodTicks) / timing.counterHz;
    pb.drives.reserve(table.size() - 1);
    for (std::size_t j = 0; j + 1 < table.size(); ++j) {
        const int w = std::clamp(timer::pulseTicks(timing.atrValue, table[j]), 0, pb.periodTicks);
        if (staircase)
            pb.drives.push_back({pb.periodTicks, height * double(w) / double(pb.periodTicks)});
        else
            pb.drives.push_back({w, height});
    }
    return pb;
}

std::vector<Complex> twiddlesFor(const Playback &pb)
{
    const long long M = 2LL * pb.entries();
    std::vector<Complex> t(static_cast<std::size_t>(M));
    for (long long n = 0; n < M; ++n)
        t[std::size_t(n)] = std::polar(1.0, -kTwoPi * double(n) / double(M));
    return t;
}

SourceSpectrum::SourceSpectrum(const Playback &pb, const std::vector<Complex> &twiddle) : m_pb(pb), m_twiddle(twiddle)
{
    m_M = 2LL * pb.entries();
    m_D = m_M * pb.hold * pb.periodTicks;
    m_width.assign(std::size_t(pb.periodTicks) + 1, Complex(0, 0));
    m_widthReady.assign(std::size_t(pb.periodTicks) + 1, 0);
    for (const Drive &d : pb.drives) {
        const std::size_t w = std::size_t(d.ticks);
        if (!m_widthReady[w]) {
            m_width[w] = turnMinusOne(d.ticks, m_D);
            m_widthReady[w] = 1;
        }
    }
}

std::vector<Complex> SourceSpectrum::coefficients(long long h0, long long h1, long long origin) const
{
    const std::size_t count = std::size_t((h1 - h0) / 2 + 1);
    // The block's anchor at or below h0, and the orders from it to h0 that only step.
    const long long start = origin + 2LL * (long long)kAnchor * ((h0 - origin) / (2LL * (long long)kAnchor));
    const std::size_t skip = std::size_t((h0 - start) / 2);
    std::vector<double> re(count, 0.0);
    std::vector<double> im(count, 0.0);
    const long long M = m_M;
    // Four entries at a time: four independent chains of products, which the
    // processor overlaps, where one chain would wait for each product in turn.
    constexpr int kLanes = 4;
    const int entries = m_pb.entries();
    for (int j0 = 0; j0 < entries; j0 += kLanes) {
        double height[kLanes];
        double a2r[kLanes], a2i[kLanes], b2r[kLanes], b2i[kLanes], q2r[kLanes], q2i[kLanes];
        double ar[kLanes], ai[kLanes], br[kLanes], bi[kLanes]; // a, and b - 1
        int ticks[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            const int j = j0 + l;
            const bool used = j < entries && m_pb.drives[std::size_t(j)].ticks > 0;
            height[l] = used ? m_pb.drives[std::size_t(j)].height : 0.0;
            ticks[l] = used ? m_pb.drives[std::size_t(j)].ticks : 0;
            const Complex a2 = m_twiddle[std::size_t((2LL * (used ? j : 0)) % M)];
            // b = e^{-j w_h tau} is carried as b - 1: a long hold makes the pulse a small
            // turn, where 1 - b would keep no digits. b^2 - 1 = (b - 1)(b + 1).
            const Complex q1 = m_width[std::size_t(ticks[l])];
            const Complex b2 = 1.0 + mul(q1, q1 + 2.0);
            const Complex q2 = mul(q1, q1 + 2.0);
            q2r[l] = q2.real();
            q2i[l] = q2.imag();
            a2r[l] = a2.real();
            a2i[l] = a2.imag();
            b2r[l] = b2.real();
            b2i[l] = b2.imag();
            ar[l] = ai[l] = br[l] = bi[l] = 0;
        }
        // The lanes' a = e^{-j w_h t_j} and b - 1 at order h, from exact integer turns.
        const auto anchor = [&](long long h) {
            for (int l = 0; l < kLanes; ++l) {
                const long long j = j0 + l < entries ? j0 + l : 0;
                const Complex a = m_twiddle[std::size_t(((h % M) * j) % M)];
                const Complex q =
                    h == 1 ? m_width[std::size_t(ticks[l])] : turnMinusOne((h % m_D) * ticks[l] % m_D, m_D);
                ar[l] = a.real();
                ai[l] = a.imag();
                br[l] = q.real();
                bi[l] = q.imag();
            }
        };
        // The next order's a and b - 1: a' = a a2, b' - 1 = (b - 1) b2 + (b2 - 1).
        const auto step = [&] {
            for (int l = 0; l < kLanes; ++l) {
                const double nar = ar[l] * a2r[l] - ai[l] * a2i[l];
                const double nai = ar[l] * a2i[l] + ai[l] * a2r[l];
                const double nbr = br[l] * b2r[l] - bi[l] * b2i[l] + q2r[l];
                const double nbi = br[l] * b2i[l] + bi[l] * b2r[l] + q2i[l];
                ar[l] = nar;
                ai[l] = nai;
                br[l] = nbr;
                bi[l] = nbi;
            }
        };
        // The orders from the block's anchor up to h0 are stepped as the block steps them.
        for (std::size_t k = 0; k < skip; ++k) {
            if (k == 0)
                anchor(start);
            step();
        }
        for (std::size_t k = 0; k < count; ++k) {
            if ((k + skip) % kAnchor == 0)
                anchor(h0 + 2LL * (long long)k);
            double sumRe = 0;
            double sumIm = 0;
            for (int l = 0; l < kLanes; ++l) {
                const double cr = -br[l]; // 1 - b
                const double ci = -bi[l];
                sumRe += height[l] * (ar[l] * cr - ai[l] * ci);
                sumIm += height[l] * (ar[l] * ci + ai[l] * cr);
            }
            step();
            re[k] += sumRe;
            im[k] += sumIm;
        }
    }
    const double Ts = 2 * m_pb.halfSeconds();
    const long long MK = M * m_pb.hold;
    std::vector<Complex> out(count);
    for (std::size_t k = 0; k < count; ++k) {
        const long long h = h0 + 2LL * (long long)k;
        const double w = kTwoPi * double(h) / Ts;
        Complex G(1, 0);
        if (m_pb.hold > 1) {
            if (h % MK == 0)
                G = double(m_pb.hold);
            else
                G = quotient(turnMinusOne(h % M, M), turnMinusOne(h % MK, MK));
        }
        // (2 / T_s) G sum / (j w)
        out[k] = quotient((2.0 / Ts) * mul(G, Complex(re[k], im[k])), Complex(0, w));
    }
    return out;
}

EdgeBound::EdgeBound(const Playback &pb, long long highest)
    : m_M(2LL * pb.entries()), m_MK(m_M * pb.hold), m_Ts(2 * pb.halfSeconds())
{
    const double D = double(m_MK) * pb.periodTicks;
    const double perTick = kTwoPi * double(highest) / D;
    const std::vector<Drive> &d = pb.drives;
    double sum = 2 * std::abs(d.back().height);
    for (std::size_t j = 0; j + 1 < d.size(); ++j)
        sum += 2 * std::abs(d[j + 1].height - d[j].height)
            + std::abs(d[j].height) * std::min(2.0, perTick * std::abs(double(d[j + 1].ticks - d[j].ticks)));
    m_variation = sum;
}

double EdgeBound::operator()(long long h) const
{
    // c_h = (2 / T_s) G_h S_h / (j w_h); a part in 1e9 for the rounding of the bound itself.
    const double w = kTwoPi * double(h) / m_Ts;
    const double G = m_MK == m_M ? 1.0 : std::abs(quotient(1.0 - turn(h % m_M, m_M), 1.0 - turn(h % m_MK, m_MK)));
    const double partial = 1 / std::abs(std::sin(kTwoPi / 2 * double(h % m_M) / double(m_M)));
    return (1 + 1e-9) * (2 / m_Ts) * G * m_variation * partial / w;
}

std::vector<std::pair<long long, long long>> planSpectrum(double highestOrder, int maxLines, long long carrierOrder)
{
    std::vector<std::pair<long long, long long>> blocks; // odd orders, inclusive
    if (maxLines <= 0 || !(highestOrder >= 1))
        return blocks;
    const long long MK = carrierOrder;
    long long hmax = (long long)std::floor(highestOrder);
    if (hmax % 2 == 0)
        --hmax;
    const long long allLines = (hmax + 1) / 2;
    if (allLines <= maxLines) {
        blocks.push_back({1, hmax});
        return blocks;
    }
    const long long base = std::max<long long>(1, maxLines / 4);
    const long long baseEnd = std::min(hmax, 2 * base - 1);
    blocks.push_back({1, baseEnd});
    const long long carriers = std::max<long long>(1, (hmax + MK / 2) / MK);
    const long long each = std::max<long long>(2, (maxLines - base) / carriers);
    for (long long m = 1; m <= carriers; ++m) {
        const long long centre = m * MK;
        const long long reach = 2 * (each / 2) - 1;
        long long lo = std::max(baseEnd + 2, centre - reach);
        long long hi = std::min(hmax, centre + reach);
        lo = std::max(lo, blocks.back().second + 2);
        if (lo % 2 == 0)
            ++lo;
        if (lo <= hi)
            blocks.push_back({lo, hi});
    }
    return blocks;
}

} // namespace vantrel::stage

namespace vantrel::stage {

namespace {

enum class Device { High, Low, Off };

double value(const BridgePoint &p, double dead)
{
    return double(p.ticks) + p.dead * dead;
}

} // namespace

BridgeDrive::BridgeDrive(const Playback &pb, const StageParams &p)
    : m_pb(pb), m_dead(p.deadTime * pb.counterHz), m_bus(p.busVolts), m_turns(p.turns), m_diode(p.diodeDrop),
      m_switch(p.switchDrop)
{
}

int BridgeDrive::segments(long long k, BridgeSegment *out, BridgePoint *points) const
{
    const int P = m_pb.periodTicks;
    const long long H = m_pb.halfPeriods();
    const int w = width(k);
    // Leg A follows the table (high from the start for w ticks), leg B is held low; a leg is
    // off for t_d after each change of its command. The previous half wave played the table
    // on leg B and held A low: A's command ended low, B's as the table's last period left it.
    const int before = k == 0 ? 0 : width(k - 1);
    const bool endedHigh = k > 0 && before == P;
    const int last = width(H - 1);
    struct Window {
        BridgePoint from, to;
    };
    Window offA[3]{};
    int countA = 0;
    Window offB[2]{};
    int countB = 0;
    if ((w > 0) != endedHigh)
        offA[countA++] = {{0, 0}, {0, 1}};
    if (k > 0 && before > 0 && before<P &&double(before - P) + m_dead> 0)
        offA[countA++] = {{0, 0}, {before - P, 1}};
    if (w > 0 && w < P)
        offA[countA++] = {{w, 0}, double(w) + m_dead < double(P) ? BridgePoint{w, 1} : BridgePoint{P, 0}};
    if (k == 0) {
        if (last == P)
            offB[countB++] = {{0, 0}, {0, 1}};
        if (last > 0 && last<P &&double(last - P) + m_dead> 0)
            offB[countB++] = {{0, 0}, {last - P, 1}};
    }

    BridgePoint cut[2 + 2 * 3 + 2 * 2 + 1];
    int cuts = 0;
    cut[cuts++] = {0, 0};
    cut[cuts++] = {P, 0};
    if (w > 0 && w < P)
        cut[cuts++] = {w, 0};
    for (int i = 0; i < countA; ++i)
        cut[cuts++] = offA[i].to;
    for (int i = 0; i < countB; ++i)
        cut[cuts++] = offB[i].to;
    std::sort(cut, cut + cuts,
              [this](const BridgePoint &a, const BridgePoint &b) { return value(a, m_dead) < value(b, m_dead); });
    const auto inside = [this](const Window *windows, int count, double at) {
        for (int i = 0; i < count; ++i)
            if (at > value(windows[i].from, m_dead) && at < value(windows[i].to, m_dead))
                return true;
        return false;
    };
    // A leg's voltage for a current leaving it with sign sOut.
    const auto leg = [this](Device d, int sOut) {
        switch (d) {
        case Device::High:
            return m_bus - m_switch * sOut;
        case Device::Low:
            return -m_switch * sOut;
        case Device::Off:
            break;
        }
        return sOut > 0 ? -m_diode : m_bus + m_diode;
    };
    int count = 0;
    BridgePoint from = cut[0];
    for (int c = 1; c < cuts; ++c) {
        const BridgePoint to = cut[c];
        const double a = value(from, m_dead);
        const double b = value(to, m_dead);
        if (!(b > a))
            continue;
        const double mid = (a + b) / 2;
        const bool high = mid < double(w);
        const Device A = inside(offA, countA, mid) ? Device::Off : high ? Device::High : Device::Low;
        const Device B = inside(offB, countB, mid) ? Device::Off : Device::Low;
        if (points)
            points[count] = from;
        // i > 0 leaves leg A and comes back into leg B.
        out[count++] = {to.ticks - from.ticks, to.dead - from.dead, m_turns * (leg(A, 1) - leg(B, -1)),
                        m_turns * (leg(A, -1) - leg(B, 1)), high ? m_turns * m_bus : 0.0};
        from = to;
    }
    if (points)
        points[count] = {P, 0};
    return count;
}

long long BridgeDrive::segmentCount() const
{
    long long total = 0;
    BridgeSegment s[kBridgeSegmentsMaximum];
    const long long H = m_pb.halfPeriods();
    int n = 0;
    for (long long k = 0; k < H; ++k) {
        if (!repeats(k))
            n = segments(k, s);
        total += n;
    }
    return total;
}

BridgeSpectrum::BridgeSpectrum(const BridgeDrive &drive, const Height &height) : m_drive(drive), m_height(height) { }

namespace {

// sin(pi a / M) for an exactly reduced a, to a few ulps of itself: the angle is folded into
// 0 .. pi / 2 in integers first, so that none is lost where the sine is small.
double sinHalfTurn(long long a, long long M)
{
    a %= 2 * M;
    const double sign = a >= M ? -1.0 : 1.0;
    a %= M;
    if (2 * a > M)
        a = M - a;
    return sign * std::sin(std::numbers::pi * double(a) / double(M));
}

// sum_{m < n} z^m for z = exp(-2 pi i r / M), r reduced: the Dirichlet kernel
// exp(-pi i r (n - 1) / M) sin(pi r n / M) / sin(pi r / M), its phases in integers.
Complex geometricTurns(long long r, long long n, long long M)
{
    if (r % M == 0)
        return {double(n), 0};
    const auto times = [M](long long x, long long y) {
        return (long long)((unsigned __int128)(x % (2 * M)) * (unsigned __int128)(y % (2 * M))
                           % (unsigned __int128)(2 * M));
    };
    return sinHalfTurn(times(r, n), M) / sinHalfTurn(r, M) * turn(times(r, n - 1), 2 * M);
}

bool sameDrive(const StretchDrive &a, const StretchDrive &b)
{
    return a.first == b.first && a.second == b.second && a.split == b.split;
}

} // namespace

std::vector<Complex> BridgeSpectrum::coefficients(long long h0, long long h1) const
{
    const Playback &pb = m_drive.playback();
    const int P = pb.periodTicks;
    const long long H = pb.halfPeriods();
    const long long MK = 2 * H; // PWM periods a sine period
    const long long D = MK * P; // ticks a sine period
    const std::size_t span = std::size_t(2 * P + 1);
    const double dead = m_drive.deadTicks();
    const std::size_t count = std::size_t((h1 - h0) / 2 + 1);
    std::vector<Complex> sums(count, Complex(0, 0));
    // Consecutive PWM periods of the same stretches and drives (an entry's periods once its
    // latched pattern repeats) differ only by the period's turn e^{-j w_h T}: a run of n of
    // them is one period's sum times sum_{m<n} e^{-j w_h m T}, taken in closed form.
    struct Run {
        long long k;       // its first period
        long long periods; // n
        std::size_t index; // its first stretch
    };
    std::vector<Run> runs;
    {
        BridgeSegment seg[kBridgeSegmentsMaximum];
        BridgeSegment was[kBridgeSegmentsMaximum];
        StretchDrive drive[kBridgeSegmentsMaximum];
        StretchDrive wasDrive[kBridgeSegmentsMaximum];
        int wasCount = -1;
        std::size_t index = 0;
        int n = 0;
        for (long long k = 0; k < H; ++k) {
            if (!m_drive.repeats(k))
                n = m_drive.segments(k, seg);
            bool same = n == wasCount;
            for (int s = 0; s < n; ++s) {
                drive[s] = m_height(index + std::size_t(s), seg[s]);
                same = same && seg[s].ticks == was[s].ticks && seg[s].dead == was[s].dead
                    && sameDrive(drive[s], wasDrive[s]);
            }
            if (same) {
                ++runs.back().periods;
            } else {
                runs.push_back({k, 1, index});
                std::copy(seg, seg + n, was);
                std::copy(drive, drive + n, wasDrive);
                wasCount = n;
            }
            index += std::size_t(n);
        }
    }
    // Orders in blocks, each with its table of e^{-j w_h (n + b t_d)} for n in -P .. P: the
    // stretches are generated once a block.
    constexpr std::size_t kBlock = 32;
    constexpr long long kAnchor = 256;
    std::vector<Complex> table(kBlock * 2 * span);
    for (std::size_t first = 0; first < count; first += kBlock) {
        const std::size_t orders = std::min(kBlock, count - first);
        std::vector<Complex> step(orders);
        std::vector<Complex> factor(orders);
        std::vector<long long> reduced(orders);
        for (std::size_t o = 0; o < orders; ++o) {
            const long long h = h0 + 2LL * (long long)(first + o);
            reduced[o] = h % D;
            const Complex deadTurn =
                std::polar(1.0, -kTwoPi * std::fmod(double(reduced[o]) * dead, double(D)) / double(D));
            for (int n = -P; n <= P; ++n) {
                long long m = reduced[o] * n % D; // below 2^63: h < D < 2^39, |n| <= 4096
                if (m < 0)
                    m += D;
                const Complex e = turn(m, D);
                table[(o * 2) * span + std::size_t(n + P)] = e;
                table[(o * 2 + 1) * span + std::size_t(n + P)] = mul(e, deadTurn);
            }
            step[o] = turn(h % MK, MK);
        }
        BridgeSegment seg[kBridgeSegmentsMaximum];
        BridgePoint at[kBridgeSegmentsMaximum + 1];
        StretchDrive height[kBridgeSegmentsMaximum];
        // Per order, the last run length's sum of turns and its whole turn e^{-j w_h n T}.
        std::vector<long long> cachedPeriods(orders, 0);
        std::vector<Complex> cachedSum(orders);
        std::vector<Complex> cachedTurn(orders);
        long long anchored = -1; // the block of kAnchor periods the factor was last taken anew in
        for (const Run &run : runs) {
            const long long k = run.k;
            const int n = m_drive.segments(k, seg, at);
            for (int s = 0; s < n; ++s)
                height[s] = m_height(run.index + std::size_t(s), seg[s]);
            for (std::size_t o = 0; o < orders; ++o) {
                // Run by run the factor steps on, taken anew in each block of kAnchor periods
                // (period by period, at each multiple of kAnchor).
                if (k / kAnchor != anchored)
                    factor[o] = turn((reduced[o] % MK) * k % MK, MK);
                const Complex *e0 = &table[(o * 2) * span + std::size_t(P)];
                const Complex *e1 = &table[(o * 2 + 1) * span + std::size_t(P)];
                const auto phase = [&](const BridgePoint &p) { return p.dead ? e1[p.ticks] : e0[p.ticks]; };
                Complex sum(0, 0);
                for (int s = 0; s < n; ++s) {
                    const StretchDrive &d = height[s];
                    if (!(d.split < m_drive.seconds(seg[s]))) {
                        sum += d.first * (phase(at[s]) - phase(at[s + 1]));
                        continue;
                    }
                    // A drive that changes within the stretch, where its current reached zero.
                    const double w = kTwoPi * double(h0 + 2LL * (long long)(first + o)) / (2 * pb.halfSeconds());
                    const Complex mid = mul(phase(at[s]), std::polar(1.0, -w * std::max(0.0, d.split)));
                    sum += d.first * (phase(at[s]) - mid) + d.second * (mid - phase(at[s + 1]));
                }
                if (run.periods == 1) {
                    sums[first + o] += mul(factor[o], sum);
                    factor[o] = mul(factor[o], step[o]);
                } else {
                    if (cachedPeriods[o] != run.periods) {
                        cachedPeriods[o] = run.periods;
                        cachedSum[o] = geometricTurns(reduced[o] % MK, run.periods, MK);
                        cachedTurn[o] = turn((reduced[o] % MK) * (run.periods % MK) % MK, MK);
                    }
                    sums[first + o] += mul(factor[o], mul(sum, cachedSum[o]));
                    factor[o] = mul(factor[o], cachedTurn[o]);
                }
            }
            anchored = k / kAnchor;
        }
    }
    const double Ts = 2 * pb.halfSeconds();
    std::vector<Complex> out(count);
    for (std::size_t k = 0; k < count; ++k) {
        const long long h = h0 + 2LL * (long long)k;
        const double w = kTwoPi * double(h) / Ts;
        out[k] = quotient((2.0 / Ts) * sums[k], Complex(0, w));
    }
    return out;
}

} // namespace vantrel::stage
