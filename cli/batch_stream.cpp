#include "cli/batch_stream.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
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

// Cuts the input into runs of whole lines. It reads what the stream has at
// hand, at most about what the lines still wanted take (judged by the lines
// read so far), so that it never reads far ahead of the chunks. A line ends
// in LF, CR LF or CR; a CR at the end of what was read waits for the next
// byte, which may be its LF. A line that passes kMaxBatchLineBytes without
// an end is handed out cut one byte beyond that, so that its check refuses
// it, and nothing after it is read.
class LineChunker {
public:
    explicit LineChunker(std::istream& in) : in_(in) {}

    // Replaces `text` with the next lines as read, line ends included: up to
    // `most` lines, fewer at the end of the input or once kBatchChunkBytes
    // are taken. Returns how many; 0 once the input has ended.
    std::size_t next(std::string& text, std::size_t most) {
        text.assign(carry_);
        carry_.clear();
        std::size_t lines = 0, scan = 0, lineStart = 0;
        for (;;) {
            // Without a CR, the common case, each line end is found by memchr.
            const bool plain = std::memchr(text.data() + scan, '\r', text.size() - scan) == nullptr;
            for (; scan < text.size(); ++scan) {
                if (plain) {
                    const void* lf = std::memchr(text.data() + scan, '\n', text.size() - scan);
                    if (lf == nullptr) {
                        scan = text.size();
                        break;
                    }
                    scan = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
                }
                const char ch = text[scan];
                if (ch != '\n' && ch != '\r') continue;
                if (ch == '\r') {
                    if (scan + 1 == text.size() && !ended_) break;  // its LF may follow
                    if (scan + 1 < text.size() && text[scan + 1] == '\n') ++scan;
                }
                ++lines;
                lineStart = scan + 1;
                if (lines == most || lineStart >= kBatchChunkBytes) {
                    carry_.assign(text, lineStart);
                    text.resize(lineStart);
                    return handedOut(lineStart, lines);
                }
            }
            if (scan - lineStart > kMaxBatchLineBytes) {
                text.resize(lineStart + kMaxBatchLineBytes + 1);
                ended_ = true;
                return handedOut(text.size(), lines + 1);
            }
            if (ended_) {
                // A read error: the part of a line read before it is no line.
                if (in_.bad()) text.resize(lineStart);
                if (lineStart < text.size()) ++lines;  // the last line, without an end
                return handedOut(text.size(), lines);
            }
            // About the bytes of the lines still wanted, at least the rest of this one.
            const std::size_t seen = linesSeen_ + lines;
            const std::size_t lineBytes = seen == 0 ? 1 : std::max<std::size_t>(1, (bytesSeen_ + lineStart) / seen);
            std::size_t want = std::min(most - lines, kBatchChunkBytes) * lineBytes;
            want = std::min(want, kBatchChunkBytes + kMaxBatchLineBytes - lineStart);
            if (!read(text, std::max<std::size_t>(want, 1))) ended_ = true;
        }
    }

private:
    std::size_t handedOut(std::size_t bytes, std::size_t lines) {
        bytesSeen_ += bytes;
        linesSeen_ += lines;
        return lines;
    }

    // Appends at most `want` bytes of what the stream has at hand (waiting
    // only when it has nothing). False at the end of the input or a read
    // error, which sets the stream's badbit as its own reads do.
    bool read(std::string& text, std::size_t want) {
        if (!in_.good()) return false;
        try {
            std::streambuf& buffer = *in_.rdbuf();
            std::streamsize atHand = buffer.in_avail();
            if (atHand == 0 &&
                !std::istream::traits_type::eq_int_type(buffer.sgetc(), std::istream::traits_type::eof()))
                atHand = std::max<std::streamsize>(buffer.in_avail(), 1);
            if (atHand <= 0) {
                in_.setstate(std::ios::eofbit);
                return false;
            }
            const std::size_t old = text.size();
            text.resize(old + std::min(want, static_cast<std::size_t>(atHand)));
            const std::streamsize got =
                buffer.sgetn(text.data() + old, static_cast<std::streamsize>(text.size() - old));
            text.resize(old + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
            return got > 0;
        } catch (...) {
            // As the stream's own reads do: the error is kept, or passed on when asked for.
            if (in_.exceptions() & std::ios::badbit) throw;
            in_.setstate(std::ios::badbit);
            return false;
        }
    }

    std::istream& in_;
    std::string carry_;  // read beyond the lines handed out
    bool ended_ = false;
    std::size_t bytesSeen_ = 0, linesSeen_ = 0;
};

// Consecutive input lines, computed by one thread as a whole.
struct BatchChunk {
    long long firstNumber = 0;  // the line number of its first line
    std::string lines;  // the lines as read, line ends included
    std::string results;  // the output of the lines computed
    std::exception_ptr error;  // the error of the line that failed; the lines after it are not computed
    bool done = false;  // guarded by the workers' mutex
};

// Computes the lines of a chunk into its results, up to the first that
// fails, whose error it keeps; `stop` is asked between lines.
template <class Stop>
void computeChunk(BatchChunk& chunk, BatchRule rule, const DecimalSettings& dec, BatchOutput output, Stop stop) {
    const char* at = chunk.lines.data();
    const char* const end = at + chunk.lines.size();
    try {
        for (long long number = chunk.firstNumber; at != end; ++number) {
            if (stop()) return;
            const char* lineEnd = at;
            while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
            appendBatchResult(chunk.results, rule, std::string_view(at, static_cast<std::size_t>(lineEnd - at)), number,
                              dec, output);
            if (lineEnd != end && *lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n') ++lineEnd;
            at = lineEnd == end ? end : lineEnd + 1;
        }
    } catch (...) {
        chunk.error = std::current_exception();
    }
}

// One job: read a chunk, compute it, write its results, stop at the first error.
void streamBatchLines(BatchRule rule, std::istream& in, std::ostream& out, const DecimalSettings& dec,
                      std::size_t chunkLines, BatchOutput output) {
    if (output == BatchOutput::Tab) out << batchHeaderLine(rule, dec.exact_p) << '\n';
    LineChunker chunker(in);
    BatchChunk chunk;
    long long number = 0;
    // Nothing more is read once the output has failed.
    while (out) {
        const std::size_t lines = chunker.next(chunk.lines, chunkLines);
        if (lines == 0) return;
        chunk.firstNumber = number + 1;
        number += static_cast<long long>(lines);
        chunk.results.clear();
        computeChunk(chunk, rule, dec, output, [] { return false; });
        out << chunk.results;
        // A line that failed after the output did is not reported.
        if (chunk.error && out) std::rethrow_exception(chunk.error);
    }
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
            computeChunk(*chunk, rule_, dec_, output_, [this] { return stopping_.load(); });
            {
                const std::lock_guard lock(mutex_);
                chunk->done = true;
            }
            done_.notify_all();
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
    chunkLines = std::max<std::size_t>(chunkLines, 1);
    if (jobs <= 1) return streamBatchLines(rule, in, out, dec, chunkLines, output);
    // Read and not yet written, in input order, used in turn. Declared before
    // the workers, which are stopped and joined before the chunks they may hold go.
    std::vector<BatchChunk> chunks;
    BatchWorkers workers(rule, dec, output, jobs);
    if (workers.count() == 0) return streamBatchLines(rule, in, out, dec, chunkLines, output);
    chunks.resize(2 * workers.count());

    if (output == BatchOutput::Tab) out << batchHeaderLine(rule, dec.exact_p) << '\n';
    LineChunker chunker(in);
    long long number = 0;
    std::size_t first = 0, pending = 0;
    bool more = true;
    // Nothing more is read once the output has failed.
    while (out) {
        while (more && pending < chunks.size()) {
            BatchChunk& chunk = chunks[(first + pending) % chunks.size()];
            const std::size_t lines = chunker.next(chunk.lines, chunkLines);
            if (lines == 0) {
                more = false;
                break;
            }
            chunk.firstNumber = number + 1;
            number += static_cast<long long>(lines);
            chunk.results.clear();
            chunk.error = nullptr;
            chunk.done = false;  // no thread holds it: it was written, or never handed out
            workers.compute(chunk);
            ++pending;
        }
        if (pending == 0) return;
        BatchChunk& next = chunks[first];
        workers.waitFor(next);
        out << next.results;
        // A line that failed after the output did is not reported, as with one job.
        if (next.error && out) std::rethrow_exception(next.error);
        first = (first + 1) % chunks.size();
        --pending;
    }
}

}  // namespace tallymere::cli
