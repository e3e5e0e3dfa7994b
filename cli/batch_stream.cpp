#include "cli/batch_stream.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <istream>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "cli/results_json.hpp"
#include "report/document.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/fourfold_rules.hpp"

namespace tallymere::cli {

namespace {

bool blank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

const char* const kLineShape = "每行应为四个数值 a b c d，以TAB、空格或逗号分隔。";

}  // namespace

std::optional<FourFoldCells> parseBatchLine(std::string_view line) {
    if (hasControlCharacter(line)) throw ConversionError(std::string(line), std::string(kControlCharacterText));
    if (line.size() > kMaxBatchLineBytes)
        throw ConversionError(std::string(line.substr(0, kQuotedChars)),
                              "一行超过" + std::to_string(kMaxBatchLineBytes) + "个字节。" + kLineShape);
    std::size_t i = 0;
    const std::size_t size = line.size();
    auto skipBlanks = [&] {
        while (i < size && blank(line[i])) ++i;
    };
    skipBlanks();
    if (i == size || line[i] == '#') return std::nullopt;

    std::array<long double, 4> values{};
    std::size_t count = 0;
    bool expectValue = true;  // at the start and after a comma
    for (;;) {
        skipBlanks();
        if (i == size) break;
        if (line[i] == ',') {
            if (expectValue) throw ConversionError(std::string(line), kLineShape);
            expectValue = true;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < size && !blank(line[i]) && line[i] != ',') ++i;
        if (count == values.size()) throw ConversionError(std::string(line), kLineShape);
        values[count++] = parseNumber(line.substr(start, i - start));
        expectValue = false;
    }
    if (count != values.size() || expectValue) throw ConversionError(std::string(line), kLineShape);
    return FourFoldCells{values[0], values[1], values[2], values[3]};
}

std::string batchHeaderLine(BatchRule rule, bool exact) {
    std::string line = "a\tb\tc\td";
    for (std::string_view title : batchTitles(rule)) line.append("\t").append(title);
    if (exact && rule == BatchRule::Fisher)
        for (std::string_view title : batchExactTitles()) line.append("\t").append(title);
    return line;
}

namespace {

// The general number format of a value; whole counts, the common case, are
// written directly, which gives the same text without the decimal conversion.
void appendNumber(std::string& out, long double v) {
    if (v == std::trunc(v) && std::fabs(v) < 1e15L) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr;
        out.append(buf, end);
    } else {
        out.append(formatNumber(v));
    }
}

}  // namespace

void appendBatchLine(std::string& out, const FourFoldCells& t, const BatchTexts& texts,
                     const std::optional<BatchExact>& exact) {
    for (long double v : {t.a, t.b, t.c, t.d}) {
        appendNumber(out, v);
        out.push_back('\t');
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.push_back('\t');
        out.append(texts[i]);
    }
    if (exact) {
        out.push_back('\t');
        if (exact->oddsRatio) out.append(formatNumber(*exact->oddsRatio));
        out.push_back('\t');
        if (exact->lower) out.append(ratioIntervalText({*exact->oddsRatio, *exact->lower, *exact->upper}));
        out.push_back('\t');
        if (exact->midP) out.append(report::pValueText(*exact->midP, exact->p_dec));
    }
    out.push_back('\n');
}

void appendBatchResult(std::string& out, BatchRule rule, std::string_view line, long long number,
                       const DecimalSettings& dec, BatchOutput output) {
    // A byte-order mark, which Windows editors put before the first line.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
        const std::optional<FourFoldCells> cells = parseBatchLine(line);
        if (!cells) return;
        // A chi-square or Fisher's p on a negative count is meaningless.
        if (firstNegativeCell(*cells)) throw CheckError(kNegativeFourFoldCell);
        const BatchTexts texts = applyBatchRule(rule, *cells, dec);
        std::optional<BatchExact> exact;
        if (dec.exact_p && rule == BatchRule::Fisher) exact = batchFisherExact(*cells, dec);
        if (output == BatchOutput::Json)
            appendBatchJsonLine(out, rule, *cells, texts, exact);
        else
            appendBatchLine(out, *cells, texts, exact);
    } catch (const ConversionError& e) {
        throw ConversionError(std::string(line),
                              "第" + std::to_string(number) + "行" + quoteInput(line) + "：" + e.what());
    } catch (const Error& e) {
        throw Error("第" + std::to_string(number) + "行" + quoteInput(line) + "：" + e.what());
    }
}

namespace {

// Reads the next line (without its LF) into `line`, as std::getline does,
// but never more than one byte beyond kMaxBatchLineBytes: a longer line is
// returned cut there, so that its check refuses it, and `tooLong` is set so
// that nothing after it is read. False at the end of the input.
bool readBatchLine(std::istream& in, std::string& line, bool& tooLong) {
    line.resize(kMaxBatchLineBytes + 2);
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // A read error: the part of a line read before it is no line.
    if (in.bad() || (got == 0 && !in)) {
        line.clear();
        return false;
    }
    if (in.fail() && !in.eof()) {
        // The limit was reached before a line end: the line goes on.
        in.clear();
        line.resize(got);
        tooLong = true;
        return true;
    }
    // A line end that was read counts in gcount but is not stored.
    line.resize(in.eof() ? got : got - 1);
    return true;
}

// One job: read a line, write its result, stop at the first error.
void streamBatchLines(BatchRule rule, std::istream& in, std::ostream& out, const DecimalSettings& dec,
                      BatchOutput output) {
    if (output == BatchOutput::Tab) out << batchHeaderLine(rule, dec.exact_p) << '\n';
    std::string line, text;
    long long number = 0;
    bool tooLong = false;
    // Nothing more is computed once the output has failed.
    while (out && !tooLong && readBatchLine(in, line, tooLong)) {
        text.clear();
        appendBatchResult(text, rule, line, ++number, dec, output);
        out << text;
    }
}

// Consecutive input lines, computed by one thread as a whole.
struct BatchChunk {
    long long firstNumber = 0;  // the line number of its first line
    std::string lines;  // the lines as read, each ended by LF
    std::string results;  // the output of the lines computed
    std::exception_ptr error;  // the error of the line that failed; the lines after it are not computed
    bool done = false;  // guarded by the workers' mutex
};

// Reads the lines of the next chunk, numbering them on from `number`: up to
// `most` lines, fewer at the end of the input or once kBatchChunkBytes are
// read. Returns false when the input has ended.
bool readChunk(std::istream& in, BatchChunk& chunk, std::size_t most, long long& number, std::string& line) {
    chunk.firstNumber = number + 1;
    bool tooLong = false;
    for (std::size_t count = 0; count < most && chunk.lines.size() < kBatchChunkBytes; ++count) {
        if (!readBatchLine(in, line, tooLong)) return false;
        ++number;
        chunk.lines.append(line).push_back('\n');
        // The line is refused when computed; nothing after it is read.
        if (tooLong) return false;
    }
    return true;
}

// The threads that compute chunks, in the order they are handed over. The
// destructor stops them (a chunk being computed is left unfinished) and
// joins them.
class BatchWorkers {
public:
    BatchWorkers(BatchRule rule, const DecimalSettings& dec, BatchOutput output, int jobs)
        : rule_(rule), dec_(dec), output_(output) {
        // More threads than a few per core compute nothing sooner and only
        // hold more chunks in memory.
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        jobs = std::min(jobs, 4 * cores);
        try {
            for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            // No more threads (or no memory for them): the run goes on with
            // those started, or with one job when none could be.
        }
    }
    ~BatchWorkers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    BatchWorkers(const BatchWorkers&) = delete;
    BatchWorkers& operator=(const BatchWorkers&) = delete;

    std::size_t count() const { return threads_.size(); }

    // Queues a chunk; it must stay in place until it is done or the workers are gone.
    void compute(BatchChunk& chunk) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(&chunk);
        }
        ready_.notify_one();
    }

    void waitFor(const BatchChunk& chunk) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return chunk.done; });
    }

private:
    void work() {
        for (;;) {
            BatchChunk* chunk = nullptr;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                chunk = queue_.front();
                queue_.pop_front();
            }
            computeChunk(*chunk);
            {
                const std::lock_guard lock(mutex_);
                chunk->done = true;
            }
            done_.notify_all();
        }
    }

    void computeChunk(BatchChunk& chunk) {
        std::string_view rest = chunk.lines;
        try {
            for (long long number = chunk.firstNumber; !rest.empty(); ++number) {
                if (stopping_) return;
                const std::size_t end = rest.find('\n');
                appendBatchResult(chunk.results, rule_, rest.substr(0, end), number, dec_, output_);
                rest.remove_prefix(end + 1);
            }
        } catch (...) {
            chunk.error = std::current_exception();
        }
    }

    const BatchRule rule_;
    const DecimalSettings dec_;
    const BatchOutput output_;
    std::mutex mutex_;
    std::condition_variable ready_, done_;
    std::deque<BatchChunk*> queue_;
    // Set under the mutex; also read without it between the lines of a chunk.
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

void streamBatch(BatchRule rule, std::istream& in, std::ostream& out, const DecimalSettings& dec, int jobs,
                 std::size_t chunkLines, BatchOutput output) {
    if (jobs <= 1) return streamBatchLines(rule, in, out, dec, output);
    // Read and not yet written, in input order. Declared before the workers,
    // which are stopped and joined before the chunks they may hold go.
    std::deque<BatchChunk> chunks;
    BatchWorkers workers(rule, dec, output, jobs);
    if (workers.count() == 0) return streamBatchLines(rule, in, out, dec, output);
    const std::size_t inFlight = 2 * workers.count();
    chunkLines = std::max<std::size_t>(chunkLines, 1);

    if (output == BatchOutput::Tab) out << batchHeaderLine(rule, dec.exact_p) << '\n';
    std::string line;
    long long number = 0;
    bool more = true;
    // Nothing more is read once the output has failed.
    while (out) {
        while (more && chunks.size() < inFlight) {
            BatchChunk& chunk = chunks.emplace_back();
            more = readChunk(in, chunk, chunkLines, number, line);
            if (chunk.lines.empty()) {
                chunks.pop_back();
                break;
            }
            workers.compute(chunk);
        }
        if (chunks.empty()) return;
        BatchChunk& next = chunks.front();
        workers.waitFor(next);
        out << next.results;
        // A line that failed after the output did is not reported, as with one job.
        if (next.error && out) std::rethrow_exception(next.error);
        chunks.pop_front();
    }
}

}  // namespace tallymere::cli
