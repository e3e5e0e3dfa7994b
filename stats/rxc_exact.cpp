#include "stats/rxc_exact.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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
        // The largest column first, then the others in ascending order: the
        // last, forced by the rows, needs no enumeration, and the pasts that
        // reach the last two columns stay fewest in this order (measured on
        // 5 × 5 tables with n = 100: a third fewer steps than ascending or
        // descending order).
        cols_ = p.cols;
        std::sort(cols_.begin(), cols_.end());
        std::rotate(cols_.begin(), cols_.end() - 1, cols_.end());
        bounds_.resize(cols_.size());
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
    static constexpr std::size_t kMaxBoundNodes = 2'000'000;  // about 200 MB of nodes with their bounds
    // Thrown from deep inside a stage when the time or memory allowed is
    // spent, or the caller asked to stop.
    struct OutOfBudget {};

    // steps: the work done since the last call, in steps of about one path.
    void checkBudget(std::size_t pasts, std::size_t steps = 1) {
        if (pasts > kMaxPasts) throw OutOfBudget{};
        work_ += steps;
        if (work_ < nextCheck_) return;
        nextCheck_ = work_ + 4096;
        if (stop_.stop_requested() || std::chrono::steady_clock::now() > deadline_) throw OutOfBudget{};
    }

    std::optional<long double> sum() {
        const long double common = commonLogFactor(p_);
        State start(p_.rows.begin(), p_.rows.end());
        std::sort(start.begin(), start.end(), std::greater<>());
        Stage stage;
        stage[start].pasts.push_back(Past{0, 1});
        long double p = 0;
        const std::size_t columns = cols_.size();
        if (columns == 2) {
            const Futures& f = lastTwo(start);
            return std::min(1.0L, std::exp(common) * f.prefix[f.countedUpTo(observed_ + tieLimit_)]);
        }
        // Column j is filled from the nodes of stage; the nodes it leads to
        // have the columns from j + 1 on still to fill.
        for (std::size_t j = 0; j + 2 < columns && !stage.empty(); ++j) {
            const bool lastStage = j + 3 == columns;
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
                sumPrefixes(node, common);
                // The pasts sorted by weight: through each fill of the
                // column, those all of whose completions count come first,
                // those none of whose completions count last.
                forEachColumnFill(state, cols_[j], [&](const State& rest, long double step, long double ways) {
                    checkBudget(pasts);
                    const Futures* f = lastStage ? &lastTwo(rest) : nullptr;
                    const Bounds b = f ? Bounds{f->heaviest(), f->lightest()} : completionBounds(rest, j + 1);
                    // The pasts' offsets against thresholds worked out once
                    // in extended precision: a double compares faster.
                    const long double level = node.base + step;
                    const auto countedBelow = static_cast<double>(observed_ - kShortcutMargin - level - b.highest);
                    const auto openBelow = static_cast<double>(observed_ + kShortcutMargin - level - b.lowest);
                    const auto begin = node.pasts.begin(), end = node.pasts.end();
                    const auto counted =
                        std::partition_point(begin, end, [&](const Past& past) { return past.offset <= countedBelow; });
                    const auto open =
                        std::partition_point(counted, end, [&](const Past& past) { return past.offset <= openBelow; });
                    const auto from = static_cast<std::size_t>(counted - begin);
                    const auto to = static_cast<std::size_t>(open - begin);
                    // Every completion is less probable than the observed
                    // table: their probabilities add up to the multinomial.
                    if (from > 0) p += ways * std::exp(step + completionLogMass(rest)) * prefixMass_[from];
                    if (from == to) return;
                    if (f) {
                        checkBudget(pasts, to - from);
                        p += ways * std::exp(step) * lastTwoColumns(node, from, to, step, *f);
                        return;
                    }
                    auto [it, fresh] = next.try_emplace(rest);
                    Node& target = it->second;
                    if (fresh) target.base = node.base + step;
                    const long double shift = node.base + step - target.base;
                    for (std::size_t k = from; k < to; ++k)
                        target.pasts.push_back(Past{static_cast<double>(shift + node.pasts[k].offset),
                                                    static_cast<double>(node.pasts[k].paths * ways)});
                    pasts += to - from;
                });
                node = Node{};  // its memory is no longer needed
            }
            stage = std::move(next);
        }
        return std::min(p, 1.0L);
    }

    // The probabilities of the first k pasts of a node (sorted), k = 0, 1, …
    void sumPrefixes(const Node& node, long double common) {
        pastMass_.resize(node.pasts.size());
        prefixMass_.assign(node.pasts.size() + 1, 0);
        // e^offset in double where it cannot overflow or lose range: its
        // rounding (1e-16) is far inside the tolerance of the result.
        const long double scale = std::exp(common + node.base);
        for (std::size_t k = 0; k < node.pasts.size(); ++k) {
            const double offset = node.pasts[k].offset;
            const long double e = std::abs(offset) < 600 ? static_cast<long double>(std::exp(offset))
                                                         : std::exp(static_cast<long double>(offset));
            pastMass_[k] = node.pasts[k].paths * scale * e;
            prefixMass_[k + 1] = prefixMass_[k] + pastMass_[k];
        }
    }

    // The ln weights of the most and of the least probable completion of a
    // node by the columns from j on: the longest and the shortest path
    // through the rest of the network, found once per node and kept.
    struct Bounds {
        long double highest, lowest;
    };
    Bounds completionBounds(const State& s, std::size_t j) {
        if (j + 1 == cols_.size()) {
            const long double w = lastColumnWeight(s);
            return {w, w};
        }
        auto& known = bounds_[j];
        if (const auto it = known.find(s); it != known.end()) return it->second;
        Bounds b{-std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::infinity()};
        forEachColumnFill(s, cols_[j], [&](const State& rest, long double step, long double) {
            checkBudget(0);
            const Bounds r = completionBounds(rest, j + 1);
            b.highest = std::max(b.highest, step + r.highest);
            b.lowest = std::min(b.lowest, step + r.lowest);
        });
        if (++boundNodes_ > kMaxBoundNodes) throw OutOfBudget{};
        known.emplace(s, b);
        return b;
    }

    // The ln weight the last column adds when node s fills it.
    long double lastColumnWeight(const State& s) const {
        long double w = lnFact(cols_.back());
        for (int r : s) w -= lnFact(r);
        return w;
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

    // The tables of the last two columns below a node: each fill of the
    // next-to-last column forces the last one. Their ln weights ascending,
    // and prefix[k] the sum of e^weight × orderings of the first k.
    // The weights are kept as double offsets from the lightest: they span
    // tens, so a double holds them to 1e-14, well inside the tie tolerance.
    struct Futures {
        long double base = 0;
        std::vector<double> offset;
        std::vector<long double> prefix;
        long double lightest() const { return base; }
        long double heaviest() const { return base + offset.back(); }
        // How many weights w have w <= limit.
        std::size_t countedUpTo(long double limit) const {
            const auto bound = static_cast<double>(limit - base);
            return static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), bound) - offset.begin());
        }
    };
    const Futures& lastTwo(const State& s) {
        if (const auto it = futures_.find(s); it != futures_.end()) return it->second;
        std::vector<std::pair<long double, long double>> tables;
        forEachColumnFill(s, cols_[cols_.size() - 2], [&](const State& rest, long double step, long double ways) {
            checkBudget(0);
            tables.emplace_back(step + lastColumnWeight(rest), ways);
        });
        futureTables_ += tables.size();
        if (futureTables_ > kMaxPasts) throw OutOfBudget{};
        std::sort(tables.begin(), tables.end());
        Futures f;
        f.base = tables.front().first;
        f.offset.reserve(tables.size());
        f.prefix.reserve(tables.size() + 1);
        f.prefix.push_back(0);
        for (const auto& [w, ways] : tables) {
            f.offset.push_back(static_cast<double>(w - f.base));
            f.prefix.push_back(f.prefix.back() + ways * std::exp(w));
        }
        return futures_.emplace(s, std::move(f)).first->second;
    }

    // The pasts from .. to of a node, each with the last two columns below
    // one fill of the column before them (of ln weight step), judged table by
    // table by the tie rule; without the factor e^step. A heavier past counts
    // fewer of the tables, so the count only shrinks along the sorted pasts.
    long double lastTwoColumns(const Node& node, std::size_t from, std::size_t to, long double step, const Futures& f) {
        long double p = 0;
        // A table counts when past + t − observed <= the tie limit.
        const long double level = observed_ + tieLimit_ - node.base - step - f.base;
        const double* const t = f.offset.data();
        // The tables counted by the first past: t[0 .. limit).
        std::size_t limit = static_cast<std::size_t>(
            std::upper_bound(t, t + f.offset.size(), static_cast<double>(level - node.pasts[from].offset)) - t);
        for (std::size_t k = from; k < to; ++k) {
            const auto bound = static_cast<double>(level - node.pasts[k].offset);
            // The next past is only a little heavier: its limit is mostly a
            // step or two down, so step down, and bisect only when that
            // takes long.
            for (int steps = 0; limit > 0 && t[limit - 1] > bound; --limit)
                if (++steps == 8) {
                    limit = static_cast<std::size_t>(std::upper_bound(t, t + limit, bound) - t);
                    break;
                }
            p += pastMass_[k] * f.prefix[limit];
        }
        return p;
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
        walk.sorted.resize(s.size());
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
            // Insertion sort: a node has a few rows.
            int* const sorted = walk.sorted.data();
            for (std::size_t a = 0; a < walk.rest.size(); ++a) {
                const int v = walk.rest[a];
                std::size_t b = a;
                for (; b > 0 && sorted[b - 1] < v; --b) sorted[b] = sorted[b - 1];
                sorted[b] = v;
            }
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
    long double tieLimit_ = 0;
    std::vector<long double> pastMass_, prefixMass_;  // of the node at hand, from sumPrefixes
    std::unordered_map<State, Futures, StateHash> futures_;
    std::size_t futureTables_ = 0;
    std::vector<std::unordered_map<State, Bounds, StateHash>> bounds_;  // per column
    std::size_t boundNodes_ = 0;
    std::size_t work_ = 0, nextCheck_ = 0;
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
