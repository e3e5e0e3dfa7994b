#include "stats/rxc_exact.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <unordered_map>

#include "base/errors.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace {

// The table without its empty rows and columns, oriented so that it has no
// more rows than columns (the network's nodes are row totals), with ln k!
// for every k up to the grand total.
struct Prepared {
    std::vector<std::vector<long long>> cells;  // cells[i][j]
    std::vector<long long> rows, cols;
    long long n = 0;
    std::vector<long double> lnFactorial;
};

Prepared prepare(const CountTable& table) {
    Prepared p;
    std::vector<long long> rowSum(table.size(), 0), colSum;
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = 0; j < table[i].size(); ++j) {
            const long long x = table[i][j];
            if (x < 0) throw CheckError("精确检验要求各格数值不小于0。");
            if (colSum.size() <= j) colSum.resize(j + 1, 0);
            rowSum[i] += x;
            colSum[j] += x;
        }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (rowSum[i] == 0) continue;
        std::vector<long long> row;
        for (std::size_t j = 0; j < colSum.size(); ++j)
            if (colSum[j] != 0) row.push_back(j < table[i].size() ? table[i][j] : 0);
        p.cells.push_back(std::move(row));
    }
    if (!p.cells.empty() && p.cells.size() > p.cells[0].size()) {
        std::vector<std::vector<long long>> t(p.cells[0].size(), std::vector<long long>(p.cells.size()));
        for (std::size_t i = 0; i < p.cells.size(); ++i)
            for (std::size_t j = 0; j < p.cells[i].size(); ++j) t[j][i] = p.cells[i][j];
        p.cells = std::move(t);
    }
    const std::size_t r = p.cells.size(), c = r == 0 ? 0 : p.cells[0].size();
    p.rows.assign(r, 0);
    p.cols.assign(c, 0);
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            p.rows[i] += p.cells[i][j];
            p.cols[j] += p.cells[i][j];
        }
    p.n = std::accumulate(p.rows.begin(), p.rows.end(), 0LL);
    p.lnFactorial.resize(static_cast<std::size_t>(p.n) + 1);
    p.lnFactorial[0] = 0;
    for (long long k = 1; k <= p.n; ++k)
        p.lnFactorial[static_cast<std::size_t>(k)] =
            p.lnFactorial[static_cast<std::size_t>(k - 1)] + std::log(static_cast<long double>(k));
    return p;
}

// Only one table has these margins: a single row or column.
bool single(const Prepared& p) { return p.rows.size() < 2 || p.cols.size() < 2; }

// ln of the observed table's probability, less the constant Σ ln R! − ln N!
// that every table with these margins shares.
long double observedLogWeight(const Prepared& p) {
    long double w = 0;
    for (long long c : p.cols) w += p.lnFactorial[static_cast<std::size_t>(c)];
    for (const auto& row : p.cells)
        for (long long x : row) w -= p.lnFactorial[static_cast<std::size_t>(x)];
    return w;
}

long double commonLogFactor(const Prepared& p) {
    long double k = -p.lnFactorial[static_cast<std::size_t>(p.n)];
    for (long long r : p.rows) k += p.lnFactorial[static_cast<std::size_t>(r)];
    return k;
}

// A node of the network: the row totals still to fill, largest first.
using State = std::vector<int>;

struct StateHash {
    std::size_t operator()(const State& s) const {
        std::size_t h = 1469598103934665603ULL;
        for (int v : s) h = (h ^ static_cast<std::size_t>(v)) * 1099511628211ULL;
        return h;
    }
};

// Paths into a node with the same weight so far, merged: their summed count
// and their common ln weight.
struct Past {
    long double logWeight = 0;
    long double paths = 0;
};
// Pasts keyed by their ln weight on a grid far finer than the tie rule sees.
using Pasts = std::unordered_map<long long, Past>;
using Stage = std::unordered_map<State, Pasts, StateHash>;

long long pastKey(long double logWeight) { return std::llround(logWeight * 1e9L); }

class Network {
public:
    Network(const Prepared& p, std::chrono::steady_clock::time_point deadline)
        : p_(p), deadline_(deadline), observed_(observedLogWeight(p)) {
        // The columns in ascending order: the largest, filled last, is then
        // forced by the rows and needs no enumeration.
        cols_ = p.cols;
        std::sort(cols_.begin(), cols_.end());
    }

    std::optional<long double> run() {
        try {
            return sum();
        } catch (const OutOfBudget&) {
            return std::nullopt;
        }
    }

private:
    static constexpr std::size_t kMaxPasts = 4'000'000;  // about 300 MB of merged paths
    // Thrown from deep inside a stage when the time or memory allowed is spent.
    struct OutOfBudget {};

    void checkBudget(std::size_t pasts) {
        if (pasts > kMaxPasts) throw OutOfBudget{};
        if (++work_ % 4096 == 0 && std::chrono::steady_clock::now() > deadline_) throw OutOfBudget{};
    }

    std::optional<long double> sum() {
        const long double common = commonLogFactor(p_);
        State start(p_.rows.begin(), p_.rows.end());
        std::sort(start.begin(), start.end(), std::greater<>());
        Stage stage;
        stage[start][pastKey(0)] = Past{0, 1};
        long double p = 0;
        for (std::size_t j = 0; j < cols_.size() && !stage.empty(); ++j) {
            Stage next;
            std::size_t pasts = 0;
            for (const auto& [state, nodePasts] : stage) {
                checkBudget(pasts);
                auto [lowest, highest] = bounds(state, j);
                if (j + 1 == cols_.size()) lowest = highest;  // the last column is forced: one value
                const long double mass = completionLogMass(state);
                std::vector<const Past*> open;
                for (const auto& [key, past] : nodePasts) {
                    if (notMoreProbable(std::exp(past.logWeight + highest - observed_), 1)) {
                        // Every completion is no more probable than the observed table.
                        p += past.paths * std::exp(common + past.logWeight + mass);
                    } else if (notMoreProbable(std::exp(past.logWeight + lowest - observed_), 1)) {
                        open.push_back(&past);
                    }
                }
                if (open.empty()) continue;
                forEachColumnFill(state, cols_[j], [&](const State& rest, long double step) {
                    Pasts& target = next[rest];
                    checkBudget(pasts);
                    for (const Past* past : open) {
                        const long double w = past->logWeight + step;
                        Past& merged = target[pastKey(w)];
                        if (merged.paths == 0) merged.logWeight = w, ++pasts;
                        merged.paths += past->paths;
                    }
                });
            }
            stage = std::move(next);
        }
        return std::min(p, 1.0L);
    }

    long double lnFact(long long k) const { return p_.lnFactorial[static_cast<std::size_t>(k)]; }

    // ln of Σ over the completions of a node of their weights: the
    // multinomial M!/Π r! with M the total still to fill.
    long double completionLogMass(const State& s) const {
        long long m = 0;
        long double w = 0;
        for (int r : s) {
            m += r;
            w -= lnFact(r);
        }
        return w + lnFact(m);
    }

    // Bounds on the ln weight the columns from j on can add from node s:
    // each column on its own, with only the row totals as caps, spread as
    // evenly as they allow (its largest weight) or piled into the largest
    // rows (its smallest). Columns share the rows, so the true extremes lie
    // between these bounds.
    std::pair<long double, long double> bounds(const State& s, std::size_t j) const {
        long double lowest = 0, highest = 0;
        for (std::size_t k = j; k < cols_.size(); ++k) {
            const long long c = cols_[k];
            // Piled: the largest rows first (s is sorted largest first).
            long long left = c;
            long double piled = 0;
            for (int r : s) {
                const long long x = std::min<long long>(r, left);
                piled += lnFact(x);
                left -= x;
            }
            // Spread: water-filling from the smallest row up.
            left = c;
            long double spread = 0;
            for (std::size_t i = s.size(); i-- > 0;) {
                const long long cells = static_cast<long long>(i) + 1;
                const long long share = left / cells;
                if (s[i] <= share) {
                    spread += lnFact(s[i]);
                    left -= s[i];
                } else {
                    const long long extra = left % cells;
                    spread += static_cast<long double>(extra) * lnFact(share + 1) +
                              static_cast<long double>(cells - extra) * lnFact(share);
                    left = 0;
                    break;
                }
            }
            lowest += lnFact(c) - piled;
            highest += lnFact(c) - spread;
        }
        return {lowest, highest};
    }

    // Calls visit(rest, step) for every way of filling a column of total c
    // from node s: rest is the node after it (sorted), step the ln weight
    // the column adds, ln c! − Σ ln x!.
    template <typename Visit>
    void forEachColumnFill(const State& s, long long c, Visit visit) const {
        std::vector<long long> capacityAfter(s.size() + 1, 0);
        for (std::size_t i = s.size(); i-- > 0;) capacityAfter[i] = capacityAfter[i + 1] + s[i];
        State rest(s);
        const long double top = lnFact(c);
        std::function<void(std::size_t, long long, long double)> fill = [&](std::size_t i, long long left,
                                                                            long double w) {
            if (i + 1 == s.size()) {
                rest[i] = s[i] - static_cast<int>(left);
                State sorted(rest);
                std::sort(sorted.begin(), sorted.end(), std::greater<>());
                visit(sorted, top - w - lnFact(left));
                return;
            }
            const long long from = std::max(0LL, left - capacityAfter[i + 1]);
            const long long to = std::min<long long>(s[i], left);
            for (long long x = from; x <= to; ++x) {
                rest[i] = s[i] - static_cast<int>(x);
                fill(i + 1, left - x, w + lnFact(x));
            }
        };
        fill(0, c, 0);
    }

    const Prepared& p_;
    std::chrono::steady_clock::time_point deadline_;
    long double observed_;
    std::vector<long long> cols_;
    std::size_t work_ = 0;
};

}  // namespace

std::optional<long double> rxcExactP(const CountTable& table, std::chrono::milliseconds budget) {
    const Prepared p = prepare(table);
    if (single(p)) return 1.0L;
    if (p.n > INT32_MAX) return std::nullopt;
    return Network(p, std::chrono::steady_clock::now() + budget).run();
}

SimulatedP rxcSimulatedP(const CountTable& table, long long tables, std::uint64_t seed) {
    const Prepared p = prepare(table);
    if (single(p) || tables <= 0) return {};
    const std::size_t r = p.rows.size(), c = p.cols.size();
    const long double observed = observedLogWeight(p);
    long double colWeight = 0;
    for (long long col : p.cols) colWeight += p.lnFactorial[static_cast<std::size_t>(col)];
    std::vector<double> lnf(p.lnFactorial.begin(), p.lnFactorial.end());

    std::mt19937_64 engine(seed);
    const auto uniform = [&engine] { return static_cast<double>(engine() >> 11) * 0x1.0p-53; };
    // One draw of the hypergeometric count of `successes` among `draws` from
    // `total`, by inversion from the mode outwards.
    const auto hypergeometric = [&](long long total, long long successes, long long draws) -> long long {
        const long long lo = std::max(0LL, draws - (total - successes)), hi = std::min(successes, draws);
        if (lo == hi) return lo;
        long long mode = (draws + 1) * (successes + 1) / (total + 2);
        mode = std::clamp(mode, lo, hi);
        const auto lf = [&](long long k) { return lnf[static_cast<std::size_t>(k)]; };
        const double pMode =
            std::exp(lf(successes) - lf(mode) - lf(successes - mode) + lf(total - successes) - lf(draws - mode) -
                     lf(total - successes - draws + mode) - lf(total) + lf(draws) + lf(total - draws));
        double u = uniform();
        if (u <= pMode) return mode;
        u -= pMode;
        long long down = mode, up = mode;
        double pDown = pMode, pUp = pMode;
        while (down > lo || up < hi) {
            if (up < hi) {
                pUp *= static_cast<double>((successes - up) * (draws - up)) /
                       static_cast<double>((up + 1) * (total - successes - draws + up + 1));
                ++up;
                if (u <= pUp) return up;
                u -= pUp;
            }
            if (down > lo) {
                pDown *= static_cast<double>(down * (total - successes - draws + down)) /
                         static_cast<double>((successes - down + 1) * (draws - down + 1));
                --down;
                if (u <= pDown) return down;
                u -= pDown;
            }
        }
        return mode;  // u left over by rounding: the most probable count
    };

    long long hits = 0;
    std::vector<long long> rowLeft(r);
    for (long long t = 0; t < tables; ++t) {
        std::copy(p.rows.begin(), p.rows.end(), rowLeft.begin());
        long long totalLeft = p.n;
        long double weight = colWeight;
        for (std::size_t j = 0; j + 1 < c; ++j) {
            long long draws = p.cols[j], urn = totalLeft;
            for (std::size_t i = 0; i + 1 < r; ++i) {
                const long long x = hypergeometric(urn, rowLeft[i], draws);
                urn -= rowLeft[i];
                rowLeft[i] -= x;
                draws -= x;
                weight -= p.lnFactorial[static_cast<std::size_t>(x)];
            }
            rowLeft[r - 1] -= draws;
            weight -= p.lnFactorial[static_cast<std::size_t>(draws)];
            totalLeft -= p.cols[j];
        }
        for (std::size_t i = 0; i < r; ++i) weight -= p.lnFactorial[static_cast<std::size_t>(rowLeft[i])];
        if (notMoreProbable(std::exp(weight - observed), 1)) ++hits;
    }
    const long double share = static_cast<long double>(hits + 1) / static_cast<long double>(tables + 1);
    return {share, std::sqrt(share * (1 - share) / static_cast<long double>(tables))};
}

RxcExact rxcExactOrSimulated(const CountTable& table, std::chrono::milliseconds budget) {
    if (const std::optional<long double> p = rxcExactP(table, budget)) return {*p, false, 0};
    const SimulatedP s = rxcSimulatedP(table);
    return {s.p, true, s.standardError};
}

}  // namespace tallymere
