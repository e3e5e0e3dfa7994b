#include "stats/rxc_exact.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <stop_token>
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

// Paths into a node with the same weight so far: their ln weight, less the
// node's base (the weight of the first path that reached it), and their
// count. The paths into one node differ in ln weight by tens, at most a few
// hundred, so a double keeps their offsets to 1e-13 or better, inside the tie
// tolerance, at half the memory of extended precision.
struct Past {
    double offset = 0;
    double paths = 0;
};
struct Node {
    long double base = 0;
    std::vector<Past> pasts;  // as they arrive; sorted and merged when the node is reached
};
using Stage = std::unordered_map<State, Node, StateHash>;

// Paths whose ln weights differ by no more than this are merged: only paths
// of equal weight up to rounding.
constexpr double kMergeGap = 1e-13;

// How far a bound must clear the observed weight before a whole subtree is
// counted or dropped at once: far wider than the tie tolerance and the
// rounding of the bounds, so that a shortcut never decides a table the tie
// rule would decide otherwise. Nearer than this, the network descends and
// the tie rule judges each table itself in the last two columns.
constexpr long double kShortcutMargin = 1e-9L;

class Network {
public:
    Network(const Prepared& p, std::chrono::steady_clock::time_point deadline, std::stop_token stop)
        : p_(p), deadline_(deadline), stop_(std::move(stop)), observed_(observedLogWeight(p)) {
        // The columns in ascending order: the largest, filled last, is then
        // forced by the rows and needs no enumeration.
        cols_ = p.cols;
        std::sort(cols_.begin(), cols_.end());
        suffixColumnWeight_.assign(cols_.size() + 1, 0);
        for (std::size_t k = cols_.size(); k-- > 0;)
            suffixColumnWeight_[k] = suffixColumnWeight_[k + 1] + lnFact(cols_[k]);
        // The tie rule on ln weights: the largest difference d from the
        // observed weight for which notMoreProbable(e^d, 1) holds.
        long double below = 0, above = 2 * std::log1p(kFisherTieTolerance);
        for (int k = 0; k < 128 && std::nextafter(below, above) < above; ++k) {
            const long double middle = below + (above - below) / 2;
            (notMoreProbable(std::exp(middle), 1) ? below : above) = middle;
        }
        tieLimit_ = below;
    }

    std::optional<long double> run() {
        try {
            return sum();
        } catch (const OutOfBudget&) {
            return std::nullopt;
        }
    }

private:
    static constexpr std::size_t kMaxPasts = 8'000'000;  // 128 MB of paths, merged or not
    // Thrown from deep inside a stage when the time or memory allowed is
    // spent, or the caller asked to stop.
    struct OutOfBudget {};

    void checkBudget(std::size_t pasts) {
        if (pasts > kMaxPasts) throw OutOfBudget{};
        if (++work_ % 4096 == 0 && (stop_.stop_requested() || std::chrono::steady_clock::now() > deadline_))
            throw OutOfBudget{};
    }

    std::optional<long double> sum() {
        const long double common = commonLogFactor(p_);
        State start(p_.rows.begin(), p_.rows.end());
        std::sort(start.begin(), start.end(), std::greater<>());
        Stage stage;
        stage[start].pasts.push_back(Past{0, 1});
        long double p = 0;
        const std::size_t last = cols_.size() - 1;
        for (std::size_t j = 0; j < last && !stage.empty(); ++j) {
            Stage next;
            std::size_t pasts = 0;
            for (auto& entry : stage) {
                // Plain references, not a structured binding: the lambda
                // below captures them, which clang 14 does not allow for
                // bindings.
                const State& state = entry.first;
                Node& node = entry.second;
                checkBudget(pasts);
                mergeEqual(node.pasts);
                if (j + 1 == last) {
                    p += lastTwoColumns(state, node, common);
                    node = Node{};
                    continue;
                }
                const long double highest = highestCompletion(state, j), lowest = lowestCompletion(state, j);
                const long double mass = completionLogMass(state);
                // Sorted by weight: the paths whose every completion counts
                // come first, those none of whose completions count last.
                std::size_t from = 0, to = node.pasts.size();
                while (from < to && node.base + node.pasts[from].offset + highest <= observed_ - kShortcutMargin) {
                    // Every completion is less probable than the observed
                    // table: their probabilities add up to the multinomial.
                    p += node.pasts[from].paths * std::exp(common + node.base + node.pasts[from].offset + mass);
                    ++from;
                }
                while (to > from && node.base + node.pasts[to - 1].offset + lowest > observed_ + kShortcutMargin) --to;
                if (from < to) {
                    forEachColumnFill(state, cols_[j], [&](const State& rest, long double step, long double ways) {
                        checkBudget(pasts);
                        auto [it, fresh] = next.try_emplace(rest);
                        Node& target = it->second;
                        if (fresh) target.base = node.base + step;
                        const long double shift = node.base + step - target.base;
                        for (std::size_t k = from; k < to; ++k)
                            target.pasts.push_back(Past{static_cast<double>(shift + node.pasts[k].offset),
                                                        static_cast<double>(node.pasts[k].paths * ways)});
                        pasts += to - from;
                    });
                }
                node = Node{};  // its memory is no longer needed
            }
            stage = std::move(next);
        }
        return std::min(p, 1.0L);
    }

    // Sorts the paths of a node by weight and merges those of equal weight.
    static void mergeEqual(std::vector<Past>& pasts) {
        std::sort(pasts.begin(), pasts.end(), [](const Past& a, const Past& b) { return a.offset < b.offset; });
        std::size_t kept = 0;
        for (std::size_t k = 0; k < pasts.size();) {
            Past merged = pasts[k];
            std::size_t m = k + 1;
            for (; m < pasts.size() && pasts[m].offset - pasts[k].offset <= kMergeGap; ++m)
                merged.paths += pasts[m].paths;
            pasts[kept++] = merged;
            k = m;
        }
        pasts.resize(kept);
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

    // The last two columns of node s: each fill of the next-to-last column
    // forces the last one, so it ends in tables of one ln weight t for every
    // past. The pasts sorted by weight, those counted (the tie rule holds for
    // a lighter past whenever it holds for a heavier one) are a prefix, found
    // by bisection; their probabilities are summed in advance.
    long double lastTwoColumns(const State& s, const Node& node, long double common) {
        const std::vector<Past>& pasts = node.pasts;
        prefixMass_.assign(pasts.size() + 1, 0);
        for (std::size_t k = 0; k < pasts.size(); ++k)
            prefixMass_[k + 1] = prefixMass_[k] + pasts[k].paths * std::exp(common + node.base + pasts[k].offset);
        long double p = 0;
        forEachColumnFill(s, cols_[cols_.size() - 2], [&](const State& rest, long double step, long double ways) {
            checkBudget(0);
            const long double t = step + completionLogMass(rest);
            const auto counted = std::partition_point(pasts.begin(), pasts.end(), [&](const Past& past) {
                return node.base + past.offset + t - observed_ <= tieLimit_;
            });
            p += ways * std::exp(t) * prefixMass_[static_cast<std::size_t>(counted - pasts.begin())];
        });
        return p;
    }

    // An upper bound on the ln weight of the most probable completion of node
    // s by the columns from j on: Σ ln c! less a lower bound on the least
    // Σ ln x! over the cells. That lower bound is the Lagrangian dual: for any
    // multipliers a (rows) and b (columns),
    //   Σ ln x! ≥ Σ a_i s_i + Σ b_k c_k + Σ min over 0 ≤ x ≤ min(s_i, c_k) of (ln x! − (a_i + b_k) x),
    // since the rows and columns add up to their totals. The multipliers are
    // those where the cells x = e^(a+b) − ½ (ln x! has slope ≈ ln(x + ½))
    // match both margins, which makes the bound nearly tight.
    long double highestCompletion(const State& s, std::size_t j) const {
        long long m = 0;
        int rows = 0;
        for (int r : s)
            if (r > 0) m += r, ++rows;
        const long double cols = static_cast<long double>(cols_.size() - j);
        const long double scale = std::log(static_cast<long double>(m) + rows * cols / 2);
        long double dual = 0;
        bFactors_.clear();
        for (std::size_t k = j; k < cols_.size(); ++k) {
            const long double b = std::log(static_cast<long double>(cols_[k]) + rows / 2.0L) - scale;
            bFactors_.push_back(b);
            dual += b * static_cast<long double>(cols_[k]);
        }
        for (int r : s) {
            if (r == 0) continue;
            const long double a = std::log(static_cast<long double>(r) + cols / 2);
            dual += a * r;
            for (std::size_t k = j; k < cols_.size(); ++k) {
                const long double lambda = a + bFactors_[k - j];
                const long long cap = std::min<long long>(r, cols_[k]);
                const long long x = std::min<long long>(cap, static_cast<long long>(std::floor(std::exp(lambda))));
                dual += lnFact(x) - lambda * static_cast<long double>(x);
            }
        }
        return suffixColumnWeight_[j] - dual;
    }

    // A lower bound on the ln weight of the least probable completion: Σ ln c!
    // less an upper bound on the largest Σ ln x!. Freed of the row totals,
    // each column piles into the largest rows; freed of the column totals,
    // each row piles into the largest columns; both relaxations can only
    // reach further, so the smaller of the two bounds the true largest.
    long double lowestCompletion(const State& s, std::size_t j) const {
        const auto piled = [this](long long total, auto begin, auto end) {
            long double w = 0;
            for (auto it = begin; it != end && total > 0; ++it) {
                const long long x = std::min<long long>(*it, total);
                w += lnFact(x);
                total -= x;
            }
            return w;
        };
        long double byColumns = 0, byRows = 0;
        for (std::size_t k = j; k < cols_.size(); ++k) byColumns += piled(cols_[k], s.begin(), s.end());
        // cols_ ascends: its largest columns are at the end.
        for (int r : s) byRows += piled(r, cols_.rbegin(), cols_.rend() - static_cast<std::ptrdiff_t>(j));
        return suffixColumnWeight_[j] - std::min(byColumns, byRows);
    }

    // Calls visit(rest, step, ways) for the ways of filling a column of total c
    // from node s: rest is the node after it (sorted), step the ln weight the
    // column adds, ln c! − Σ ln x!. Rows with equal totals lead to the same
    // nodes whichever of them takes which count, so among equal rows only
    // non-increasing counts are listed, each standing for its `ways`
    // distinct orderings.
    template <typename Visit>
    void forEachColumnFill(const State& s, long long c, Visit visit) const {
        FillWalk walk{s, {}, State(s), State(s.size(), 0), {}, lnFact(c)};
        walk.capacityAfter.assign(s.size() + 1, 0);
        for (std::size_t i = s.size(); i-- > 0;) walk.capacityAfter[i] = walk.capacityAfter[i + 1] + s[i];
        fill(walk, 0, c, 0, 1, 0, 0, visit);
    }

    struct FillWalk {
        const State& s;
        std::vector<long long> capacityAfter;
        State rest, taken, sorted;
        long double top;
    };

    // Row i of a column fill with `left` still to place; w so far Σ ln x!,
    // ways the orderings so far; inGroup and run: the place of row i among the
    // equal rows before it and the length of the run of equal counts.
    template <typename Visit>
    void fill(FillWalk& walk, std::size_t i, long long left, long double w, long double ways, int inGroup, int run,
              Visit& visit) const {
        const State& s = walk.s;
        const bool sameGroup = i > 0 && s[i] == s[i - 1];
        const int position = sameGroup ? inGroup + 1 : 1;
        if (i + 1 == s.size()) {
            if (sameGroup && left > walk.taken[i - 1]) return;
            const int length = sameGroup && left == walk.taken[i - 1] ? run + 1 : 1;
            walk.rest[i] = s[i] - static_cast<int>(left);
            walk.sorted = walk.rest;
            std::sort(walk.sorted.begin(), walk.sorted.end(), std::greater<>());
            visit(walk.sorted, walk.top - w - lnFact(left), ways * position / length);
            return;
        }
        const long long from = std::max(0LL, left - walk.capacityAfter[i + 1]);
        long long to = std::min<long long>(s[i], left);
        if (sameGroup) to = std::min<long long>(to, walk.taken[i - 1]);
        for (long long x = from; x <= to; ++x) {
            const int length = sameGroup && x == walk.taken[i - 1] ? run + 1 : 1;
            walk.rest[i] = s[i] - static_cast<int>(x);
            walk.taken[i] = static_cast<int>(x);
            fill(walk, i + 1, left - x, w + lnFact(x), ways * position / length, position, length, visit);
        }
    }

    const Prepared& p_;
    std::chrono::steady_clock::time_point deadline_;
    std::stop_token stop_;
    long double observed_;
    std::vector<long long> cols_;
    std::vector<long double> suffixColumnWeight_;  // Σ ln c! over the columns from k on
    long double tieLimit_ = 0;
    mutable std::vector<long double> bFactors_;
    std::vector<long double> prefixMass_;
    std::size_t work_ = 0;
};

}  // namespace

std::optional<long double> rxcExactP(const CountTable& table, std::chrono::milliseconds budget, std::stop_token stop) {
    const Prepared p = prepare(table);
    if (single(p)) return 1.0L;
    if (p.n > INT32_MAX) return std::nullopt;
    return Network(p, std::chrono::steady_clock::now() + budget, std::move(stop)).run();
}

SimulatedP rxcSimulatedP(const CountTable& table, long long tables, std::uint64_t seed, std::stop_token stop) {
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
        if (t % 4096 == 0 && stop.stop_requested()) throw RxcStopped{};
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

RxcExact rxcExactOrSimulated(const CountTable& table, std::chrono::milliseconds budget, std::stop_token stop) {
    const std::optional<long double> p = rxcExactP(table, budget, stop);
    if (stop.stop_requested()) throw RxcStopped{};
    if (p) return {*p, false, 0};
    const SimulatedP s = rxcSimulatedP(table, kRxcSimulatedTables, kRxcSimulationSeed, stop);
    return {s.p, true, s.standardError};
}

}  // namespace tallymere
