#include "core/stagesource.h"

#include "core/timer.h"

#include <algorithm>
#include <cmath>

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
            m_width[w] = turn(d.ticks, m_D);
            m_widthReady[w] = 1;
        }
    }
}

std::vector<Complex> SourceSpectrum::coefficients(long long h0, long long h1) const
{
    const std::size_t count = std::size_t((h1 - h0) / 2 + 1);
    std::vector<double> re(count, 0.0);
    std::vector<double> im(count, 0.0);
    const long long M = m_M;
    // Four entries at a time: four independent chains of products, which the
    // processor overlaps, where one chain would wait for each product in turn.
    constexpr int kLanes = 4;
    const int entries = m_pb.entries();
    for (int j0 = 0; j0 < entries; j0 += kLanes) {
        double height[kLanes];
        double a2r[kLanes], a2i[kLanes], b2r[kLanes], b2i[kLanes];
        double ar[kLanes], ai[kLanes], br[kLanes], bi[kLanes];
        int ticks[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            const int j = j0 + l;
            const bool used = j < entries && m_pb.drives[std::size_t(j)].ticks > 0;
            height[l] = used ? m_pb.drives[std::size_t(j)].height : 0.0;
            ticks[l] = used ? m_pb.drives[std::size_t(j)].ticks : 0;
            const Complex a2 = m_twiddle[std::size_t((2LL * (used ? j : 0)) % M)];
            const Complex b1 = m_width[std::size_t(ticks[l])];
            const Complex b2 = mul(b1, b1);
            a2r[l] = a2.real();
            a2i[l] = a2.imag();
            b2r[l] = b2.real();
            b2i[l] = b2.imag();
            ar[l] = ai[l] = br[l] = bi[l] = 0;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (k % kAnchor == 0) {
                const long long h = h0 + 2LL * (long long)k;
                for (int l = 0; l < kLanes; ++l) {
                    const long long j = j0 + l < entries ? j0 + l : 0;
                    const Complex a = m_twiddle[std::size_t(((h % M) * j) % M)];
                    const Complex b = h == 1 ? m_width[std::size_t(ticks[l])] : turn((h % m_D) * ticks[l] % m_D, m_D);
                    ar[l] = a.real();
                    ai[l] = a.imag();
                    br[l] = b.real();
                    bi[l] = b.imag();
                }
            }
            double sumRe = 0;
            double sumIm = 0;
            for (int l = 0; l < kLanes; ++l) {
                const double cr = 1 - br[l];
                const double ci = -bi[l];
                sumRe += height[l] * (ar[l] * cr - ai[l] * ci);
                sumIm += height[l] * (ar[l] * ci + ai[l] * cr);
                const double nar = ar[l] * a2r[l] - ai[l] * a2i[l];
                const double nai = ar[l] * a2i[l] + ai[l] * a2r[l];
                const double nbr = br[l] * b2r[l] - bi[l] * b2i[l];
                const double nbi = br[l] * b2i[l] + bi[l] * b2r[l];
                ar[l] = nar;
                ai[l] = nai;
                br[l] = nbr;
                bi[l] = nbi;
            }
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
                G = quotient(1.0 - turn(h % M, M), 1.0 - turn(h % MK, MK));
        }
        // (2 / T_s) G sum / (j w)
        out[k] = quotient((2.0 / Ts) * mul(G, Complex(re[k], im[k])), Complex(0, w));
    }
    return out;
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
