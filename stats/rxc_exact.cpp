#include "stats/rxc_exact.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <stop_token>
#include <system_error>
#include <thread>
#include <type_traits>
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

// e^x, in double where that holds it (to a relative 1e-13 or better, far
// inside what a p is shown to): several times as fast as extended precision.
long double expNear(long double x) {
    return std::abs(x) < 700 ? static_cast<long double>(std::exp(static_cast<double>(x))) : std::exp(x);
}

// The tie rule on ln weights: the largest difference d from the observed
// weight for which notMoreProbable(e^d, 1) holds.
long double tieLimit() {
    long double below = 0, above = 2 * std::log1p(kFisherTieTolerance);
    for (int k = 0; k < 128 && std::nextafter(below, above) < above; ++k) {
        const long double middle = below + (above - below) / 2;
        (notMoreProbable(std::exp(middle), 1) ? below : above) = middle;
    }
    return below;
}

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
        tieLimit_ = tieLimit();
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
        common_ = common;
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
                    if (from > 0) p += ways * expNear(step + completionLogMass(rest)) * prefixMass_[from];
                    if (from == to) return;
                    if (f) {
                        checkBudget(pasts, to - from);
                        p += ways * expNear(step) * lastTwoColumns(node, from, to, step, *f);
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
        const long double scale = expNear(common + node.base);
        for (std::size_t k = 0; k < node.pasts.size(); ++k) {
            const double offset = node.pasts[k].offset;
            const long double e = std::abs(offset) < 600 ? static_cast<long double>(std::exp(offset))
                                                         : std::exp(static_cast<long double>(offset));
            pastMass_[k] = node.pasts[k].paths * scale * e;
            prefixMass_[k + 1] = prefixMass_[k] + pastMass_[k];
        }
        // The same, less the factor scale, in double where it holds them.
        pastNear_.resize(node.pasts.size());
        pastNearHolds_ = true;
        for (std::size_t k = 0; k < node.pasts.size() && pastNearHolds_; ++k) {
            const double offset = node.pasts[k].offset;
            pastNear_[k] = node.pasts[k].paths * std::exp(offset);
            pastNearHolds_ = std::abs(offset) < 300 && node.pasts[k].paths < 1e100;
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
        // The same sums as prefix, less the factor e^base, in double: empty
        // when the weights span too far for double to hold them. Below 300
        // here and in the pasts they meet, their products stay well inside
        // double's range.
        std::vector<double> near;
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
            f.prefix.push_back(f.prefix.back() + ways * expNear(w));
        }
        if (f.offset.back() < 300) {
            f.near.reserve(tables.size() + 1);
            f.near.push_back(0);
            for (std::size_t k = 0; k < tables.size(); ++k)
                f.near.push_back(f.near.back() + static_cast<double>(tables[k].second) * std::exp(f.offset[k]));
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
        const auto levelNear = static_cast<double>(level);
        // The tables counted by the first past: t[0 .. limit). Each next past
        // is a little heavier and counts a few tables fewer: the limit steps
        // down, over the whole run no further than the futures reach.
        std::size_t limit =
            static_cast<std::size_t>(std::upper_bound(t, t + f.offset.size(), levelNear - node.pasts[from].offset) - t);
        if (pastNearHolds_ && !f.near.empty()) {
            // In double, and the common factor once at the end.
            double near = 0;
            for (std::size_t k = from; k < to; ++k) {
                const double bound = levelNear - node.pasts[k].offset;
                while (limit > 0 && t[limit - 1] > bound) --limit;
                near += pastNear_[k] * f.near[limit];
            }
            return expNear(common_ + node.base + f.base) * near;
        }
        for (std::size_t k = from; k < to; ++k) {
            const double bound = levelNear - node.pasts[k].offset;
            while (limit > 0 && t[limit - 1] > bound) --limit;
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
    std::vector<double> pastNear_;  // pastMass_ less the factor e^(common + base), if pastNearHolds_
    bool pastNearHolds_ = false;
    long double common_ = 0;  // commonLogFactor
    std::unordered_map<State, Futures, StateHash> futures_;
    std::size_t futureTables_ = 0;
    std::vector<std::unordered_map<State, Bounds, StateHash>> bounds_;  // per column
    std::size_t boundNodes_ = 0;
    std::size_t work_ = 0, nextCheck_ = 0;
};


// A table of two rows is split between two halves of its columns, each with
// about the same number of fills (the square root of all tables). Each half
// lists, for every total it can give the first row, the fills that might
// still make the table more probable than the observed one ("open"); the
// other fills of a half are summed at once. Two sorted lists of open fills
// are then paired in one pass. The tables left to judge one by one are the
// open pairs only, and no list holds more than the open fills of one total.
// The totals are shared out among a few threads, each with lists of its own;
// their sums are added in the order of the totals, so the p is the same
// whatever the number of threads.
class TwoRows {
public:
    TwoRows(const Prepared& p, std::chrono::steady_clock::time_point deadline, std::stop_token stop)
        : p_(p), deadline_(deadline), stop_(std::move(stop)), observed_(observedLogWeight(p)), tieLimit_(tieLimit()) {}

    // Nothing when the time or memory allowed runs out.
    std::optional<long double> run() {
        try {
            return sum();
        } catch (const OutOfBudget&) {
            return std::nullopt;
        }
    }

private:
    struct OutOfBudget {};
    static constexpr std::size_t kMaxOpen = 4'000'000;  // open fills of one half and one total: 32 MB
    static constexpr std::size_t kMaxPairCells = 2'000'000;  // fills kept for the last two columns: 80 MB
    static constexpr std::size_t kMaxBestCells = 50'000'000;  // steps to find the heaviest fills
    static constexpr unsigned kMaxThreads = 4;

    // The last two columns of a half, for one total L they must take: their
    // fills x (the first of them takes x, the second L − x) from `low` on,
    // each fill's ln weight less the heaviest, the heaviest fill, and the
    // sums of e^offset below and from each fill.
    struct PairFills {
        long long low = 0;
        std::size_t heaviest = 0;
        long double top = 0;
        std::vector<double> offset;
        std::vector<long double> below, from;  // below[k] = Σ e^offset[0 .. k), from[k] = Σ e^offset[k ..]
    };

    struct Half {
        std::vector<long long> cols;  // ascending: the largest two are filled last, as a pair
        std::vector<long long> capacityFrom;  // Σ of the column totals from i on
        std::vector<std::vector<long double>> best;  // best[i][t]: the heaviest fill of columns i.. with total t
        std::vector<PairFills> pairs;  // by L
    };

    // The open fills and the sum of the others, found for one total of a half.
    struct Fills {
        long double counted = 0;  // Σ e^(w − origin) over the fills that count with every fill of the other half
        std::vector<double> open;  // w − origin of the others
    };

    long double lnFact(long long k) const { return p_.lnFactorial[static_cast<std::size_t>(k)]; }
    long double lnChoose(long long n, long long k) const { return lnFact(n) - lnFact(k) - lnFact(n - k); }

    Half makeHalf(std::vector<long long> cols) {
        Half h;
        std::sort(cols.begin(), cols.end());
        h.cols = std::move(cols);
        const std::size_t m = h.cols.size();
        h.capacityFrom.assign(m + 1, 0);
        for (std::size_t i = m; i-- > 0;) h.capacityFrom[i] = h.capacityFrom[i + 1] + h.cols[i];
        h.best.resize(m + 1);
        h.best[m] = {0};
        for (std::size_t i = m; i-- > 0;) {
            const long long c = h.cols[i], after = h.capacityFrom[i + 1];
            bestCells_ += static_cast<std::size_t>((after + 1) * (c + 1));
            if (bestCells_ > kMaxBestCells) throw OutOfBudget{};
            std::vector<long double>& row = h.best[i];
            row.assign(static_cast<std::size_t>(h.capacityFrom[i] + 1), -std::numeric_limits<long double>::infinity());
            for (long long x = 0; x <= c; ++x) {
                const long double w = lnChoose(c, x);
                for (long long t = 0; t <= after; ++t) {
                    long double& b = row[static_cast<std::size_t>(t + x)];
                    b = std::max(b, w + h.best[i + 1][static_cast<std::size_t>(t)]);
                }
            }
        }
        if (m >= 2) {
            h.pairs.resize(static_cast<std::size_t>(h.cols[m - 2] + h.cols[m - 1] + 1));
            for (std::size_t total = 0; total < h.pairs.size(); ++total)
                makePairFills(h.cols[m - 2], h.cols[m - 1], static_cast<long long>(total), h.pairs[total]);
        }
        return h;
    }

    void makePairFills(long long a, long long b, long long total, PairFills& f) {
        f.low = std::max(0LL, total - b);
        const long long high = std::min(a, total);
        const auto count = static_cast<std::size_t>(high - f.low + 1);
        pairCells_ += count;
        if (pairCells_ > kMaxPairCells) throw OutOfBudget{};
        std::vector<long double> w(count);
        for (std::size_t k = 0; k < count; ++k) {
            const long long x = f.low + static_cast<long long>(k);
            w[k] = lnChoose(a, x) + lnChoose(b, total - x);
        }
        f.heaviest = static_cast<std::size_t>(std::max_element(w.begin(), w.end()) - w.begin());
        f.top = w[f.heaviest];
        f.offset.resize(count);
        f.below.assign(count + 1, 0);
        f.from.assign(count + 1, 0);
        for (std::size_t k = 0; k < count; ++k) {
            f.offset[k] = static_cast<double>(w[k] - f.top);
            f.below[k + 1] = f.below[k] + std::exp(w[k] - f.top);
        }
        for (std::size_t k = count; k-- > 0;) f.from[k] = f.from[k + 1] + std::exp(w[k] - f.top);
    }

    // One thread's share of the totals, with lists of its own.
    class Worker {
    public:
        explicit Worker(const TwoRows& rows) : rows_(rows) {}

        // ln of the sum of e^(wA + wB) over the counted pairs of fills with
        // first-row totals s and r − s, from which p takes its part.
        long double part(const Half& a, const Half& b, long long s, long long t);

    private:
        // The fills of half h with total t, their ln weights w measured from
        // origin: those with w − origin <= −margin count with every fill of the
        // other half, the others are open.
        void fills(const Half& h, long long t, long double origin, Fills& out) {
            out.counted = 0;
            out.open.clear();
            descend(h, 0, t, -origin, out);
        }

        // Column i of half h with `left` still to place; w: the ln weight of the
        // columns before it, less the origin.
        void descend(const Half& h, std::size_t i, long long left, long double w, Fills& out) {
            checkBudget();
            const std::size_t m = h.cols.size();
            if (i + 1 == m) {
                add(w + lnChoose(h.cols[i], left), out);
                return;
            }
            if (i + 2 == m) {
                descendPair(h.pairs[static_cast<std::size_t>(left)], w, out);
                return;
            }
            // Even the heaviest fill of the rest counts: all of them do, and
            // their weights add up to C(capacity, left).
            if (w + h.best[i][static_cast<std::size_t>(left)] <= -kShortcutMargin) {
                out.counted += expNear(w + lnChoose(h.capacityFrom[i], left));
                return;
            }
            const long long low = std::max(0LL, left - h.capacityFrom[i + 1]), high = std::min(h.cols[i], left);
            for (long long x = low; x <= high; ++x) descend(h, i + 1, left - x, w + lnChoose(h.cols[i], x), out);
        }

        void add(long double w, Fills& out) {
            if (w <= -kShortcutMargin) {
                out.counted += expNear(w);
                return;
            }
            if (out.open.size() == kMaxOpen) throw OutOfBudget{};
            out.open.push_back(static_cast<double>(w));
        }

        // The last two columns: their weights rise to the heaviest fill and fall
        // after it, so the open fills are one run around it and the two tails
        // count.
        void descendPair(const PairFills& f, long double w, Fills& out) {
            const long double level = w + f.top;
            const auto limit = static_cast<double>(-kShortcutMargin - level);
            std::size_t first = f.heaviest, last = f.heaviest;  // open: [first, last)
            if (f.offset[f.heaviest] > limit) {
                while (first > 0 && f.offset[first - 1] > limit) --first;
                last = f.heaviest + 1;
                while (last < f.offset.size() && f.offset[last] > limit) ++last;
                if (out.open.size() + (last - first) > kMaxOpen) throw OutOfBudget{};
                const auto base = static_cast<double>(level);
                for (std::size_t k = first; k < last; ++k) out.open.push_back(base + f.offset[k]);
                work_ += last - first;
            }
            const long double tails = f.below[first] + f.from[last];
            if (tails > 0) out.counted += expNear(level) * tails;
        }

        // Σ over the pairs (a, b) of open fills with a + b <= limit of e^(a + b),
        // and Σ e^a over all open fills a of the first half. Both lists sorted.
        // e^x[k] for the sorted weights x: each from the one before as
        // e^x[k-1] · e^(x[k] − x[k-1]), the second factor from its series while
        // the step is small (the weights of a large table lie close together),
        // and from exp itself every 32 weights and after a long step. Correct to
        // a few units in the last place, at a fraction of exp's time.
        template <typename Real>
        static void expSorted(const std::vector<double>& x, std::vector<Real>& e) {
            e.resize(x.size());
            for (std::size_t k = 0; k < x.size(); ++k) {
                const double d = k == 0 ? 1 : x[k] - x[k - 1];
                if (k % 32 == 0 || d > 0x1p-10) {
                    e[k] = std::exp(static_cast<Real>(x[k]));
                    continue;
                }
                const Real step = 1 + d * (1 + d / 2 * (1 + d / 3 * (1 + d / 4 * (1 + d / 5))));
                e[k] = e[k - 1] * step;
            }
        }

        // Σ over the pairs (a, b) of open fills with a + b <= limit of e^(a + b),
        // and Σ e^a over all open fills a of the first half. Both lists sorted.
        template <typename Real>
        std::pair<long double, long double> pairUp(const std::vector<double>& a, const std::vector<double>& b,
                                                   double limit) {
            std::vector<Real>& prefix = prefix_<Real>();
            std::vector<Real>& ea = exps_<Real>();
            expSorted(b, ea);
            prefix.resize(b.size() + 1);
            prefix[0] = 0;
            for (std::size_t k = 0; k < b.size(); ++k) prefix[k + 1] = prefix[k] + ea[k];
            expSorted(a, ea);
            long double pairs = 0, first = 0;
            std::size_t counted = b.size();
            for (std::size_t k = 0; k < a.size(); ++k) {
                const Real e = ea[k];
                first += e;
                while (counted > 0 && b[counted - 1] > limit - a[k]) --counted;
                pairs += static_cast<long double>(e * prefix[counted]);
            }
            return {pairs, first};
        }
        template <typename Real>
        std::vector<Real>& prefix_() {
            if constexpr (std::is_same_v<Real, double>)
                return prefixDouble_;
            else
                return prefixLong_;
        }
        template <typename Real>
        std::vector<Real>& exps_() {
            if constexpr (std::is_same_v<Real, double>)
                return expDouble_;
            else
                return expLong_;
        }

        void sortOpen(std::vector<double>& v) {
            work_ += v.size();
            checkBudget();
            sorted_.resize(v.size());
            spreadSort(v.data(), sorted_.data(), v.size(), 0);
            v.swap(sorted_);
        }

        // Sorts from[0 .. n) into to[0 .. n), using from as room to work in. The
        // fills are spread over up to 1,024 equal steps of weight and each step
        // is sorted the same way. The weights are spread smoothly, so two rounds
        // leave a fill or two per step, and each round writes to few enough
        // places at once to run from the cache: several times as fast as a
        // comparison sort on the millions of fills of a large table.
        static void spreadSort(double* from, double* to, std::size_t n, int depth) {
            const auto insertionSort = [](double* v, std::size_t count) {
                for (std::size_t i = 1; i < count; ++i) {
                    const double x = v[i];
                    std::size_t j = i;
                    for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
                    v[j] = x;
                }
            };
            std::copy(from, from + (n <= 32 || depth == 3 ? n : 0), to);
            if (n <= 32) return insertionSort(to, n);
            if (depth == 3) return std::sort(to, to + n);  // a few weights far from the rest
            const auto [lowest, highest] = std::minmax_element(from, from + n);
            const double low = *lowest, span = *highest - low;
            if (!(span > 0)) {  // all equal
                std::copy(from, from + n, to);
                return;
            }
            const std::size_t steps = std::min<std::size_t>(n, 1024);
            const double perStep = static_cast<double>(steps) / span;
            const int last = static_cast<int>(steps) - 1;
            const auto step = [&](double x) {
                return static_cast<std::size_t>(std::min(last, static_cast<int>((x - low) * perStep)));
            };
            std::array<std::uint32_t, 1025> start{};
            for (std::size_t k = 0; k < n; ++k) ++start[step(from[k]) + 1];
            for (std::size_t k = 0; k < steps; ++k) start[k + 1] += start[k];
            std::array<std::uint32_t, 1024> next;
            std::copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(steps), next.begin());
            for (std::size_t k = 0; k < n; ++k) to[next[step(from[k])]++] = from[k];
            for (std::size_t k = 0; k < steps; ++k) {
                const std::size_t first = start[k], count = start[k + 1] - first;
                if (count <= 32) {
                    insertionSort(to + first, count);
                    continue;
                }
                spreadSort(to + first, from + first, count, depth + 1);
                std::copy(from + first, from + first + count, to + first);
            }
        }

        void checkBudget() {
            if (++work_ < nextCheck_) return;
            nextCheck_ = work_ + 4096;
            if (rows_.failed_.load(std::memory_order_relaxed) || rows_.stop_.stop_requested() ||
                std::chrono::steady_clock::now() > rows_.deadline_)
                throw OutOfBudget{};
        }

        long double lnChoose(long long n, long long k) const { return rows_.lnChoose(n, k); }

        const TwoRows& rows_;
        Fills fa_, fb_;
        std::size_t work_ = 0, nextCheck_ = 0;
        std::vector<double> sorted_;  // sortOpen's buffer
        std::vector<double> prefixDouble_, expDouble_;  // pairUp's buffers
        std::vector<long double> prefixLong_, expLong_;
    };

    std::optional<long double> sum() {
        // The columns go to the two halves, the largest first, each to the
        // half with fewer fills so far.
        std::vector<long long> cols = p_.cols, left, right;
        std::sort(cols.begin(), cols.end(), std::greater<>());
        double fillsLeft = 0, fillsRight = 0;
        for (const long long c : cols) {
            const double f = std::log(static_cast<double>(c) + 1);
            if (fillsLeft <= fillsRight) {
                left.push_back(c);
                fillsLeft += f;
            } else {
                right.push_back(c);
                fillsRight += f;
            }
        }
        const Half a = makeHalf(std::move(left)), b = makeHalf(std::move(right));
        const long long r = p_.rows[0], first = std::max(0LL, r - b.capacityFrom[0]);
        const auto totals = static_cast<std::size_t>(std::min(a.capacityFrom[0], r) - first + 1);
        std::vector<long double> parts(totals);
        std::atomic<std::size_t> next{0};
        const auto share = [&] {
            try {
                Worker worker(*this);
                for (std::size_t k = next++; k < totals && !failed_; k = next++) {
                    const long long s = first + static_cast<long long>(k);
                    parts[k] = worker.part(a, b, s, r - s);
                }
            } catch (...) {  // out of time or memory: no p
                failed_ = true;
            }
        };
        {
            const unsigned threads =
                std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxThreads) - (totals < 16 ? 0 : 1);
            std::vector<std::jthread> helpers;
            try {
                for (unsigned k = 0; totals >= 16 && k < threads; ++k) helpers.emplace_back(share);
            } catch (const std::system_error&) {
                // No more threads to be had: those running do the work.
            }
            share();
        }
        if (failed_) throw OutOfBudget{};
        const long double common = commonLogFactor(p_);
        long double p = 0;
        for (const long double part : parts)
            if (part > -std::numeric_limits<long double>::infinity()) p += std::exp(common + part);
        return std::min(p, 1.0L);
    }

    static long double logAdd(long double x, long double y) {
        if (x == -std::numeric_limits<long double>::infinity()) return y;
        const long double hi = std::max(x, y), lo = std::min(x, y);
        return hi + std::log1p(std::exp(lo - hi));
    }

    const Prepared& p_;
    std::chrono::steady_clock::time_point deadline_;
    std::stop_token stop_;
    long double observed_, tieLimit_;
    std::size_t bestCells_ = 0, pairCells_ = 0;
    mutable std::atomic<bool> failed_{false};
};

long double TwoRows::Worker::part(const Half& a, const Half& b, long long s, long long t) {
    const long double maxA = a.best[0][static_cast<std::size_t>(s)];
    const long double maxB = b.best[0][static_cast<std::size_t>(t)];
    // Fills of the first half are measured from originA: those at or below
    // it count with every fill of the second half; likewise the second half
    // from originB.
    const long double observed = rows_.observed_;
    const long double originA = observed - maxB, originB = observed - maxA;
    fills(a, s, originA, fa_);
    long double term = std::log(fa_.counted) + rows_.lnChoose(b.capacityFrom[0], t);
    if (!fa_.open.empty()) {
        fills(b, t, originB, fb_);
        sortOpen(fa_.open);
        sortOpen(fb_.open);
        // A pair counts when wA + wB <= observed + tie limit.
        const long double headroom = maxA + maxB - observed;
        const auto limit = static_cast<double>(headroom + rows_.tieLimit_);
        const auto [pairs, openA] = headroom <= 600 ? pairUp<double>(fa_.open, fb_.open, limit)
                                                    : pairUp<long double>(fa_.open, fb_.open, limit);
        const long double both = fb_.counted * openA + pairs;
        if (both > 0) term = logAdd(term, originB + std::log(both));
    }
    return originA + term;
}

}  // namespace

std::optional<long double> rxcExactP(const CountTable& table, std::chrono::milliseconds budget, std::stop_token stop) {
    const Prepared p = prepare(table);
    if (single(p)) return 1.0L;
    if (p.n > INT32_MAX) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    if (p.rows.size() == 2) {
        // Two rows: the halves met in the middle; should they outgrow their
        // memory, the network tries with the time that is left.
        if (const std::optional<long double> two = TwoRows(p, deadline, stop).run()) return two;
        if (stop.stop_requested() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    }
    return Network(p, deadline, std::move(stop)).run();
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
