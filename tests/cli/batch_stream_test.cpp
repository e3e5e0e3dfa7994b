/*
 * Checks batch calculation from a single line up to a stream shared among threads. The first tests
 * give lines to parseBatchLine, appendBatchLine and appendBatchResult; the later ones run
 * streamBatch and compare the whole output and the error that ends the run. The stream buffers
 * defined here play difficult devices: input that comes byte by byte or breaks off, output that
 * fills up, and a pair that measures how far reading runs ahead of writing. With several jobs the
 * run with one job is the reference, and output, error type and message must match it for
 * different chunk sizes.
 */
#include "cli/batch_stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/errors.hpp"

namespace tallymere::cli {
namespace {

TEST(BatchLines, Parse) {
    struct Case {
        const char* line;
        // No value stands for a blank or comment line, which holds no table but is no error
        // either.
        std::optional<std::array<long double, 4>> cells;
    } ok[] = {
        {"1\t2\t3\t4", std::array<long double, 4>{1, 2, 3, 4}},
        {"  1 2  3 4.5 \r", std::array<long double, 4>{1, 2, 3, 4.5}},
        {"1,2, 3 ,4", std::array<long double, 4>{1, 2, 3, 4}},
        {"1 2,3\t4", std::array<long double, 4>{1, 2, 3, 4}},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"# a b c d", std::nullopt},
    };
    for (const Case& c : ok) {
        const auto cells = parseBatchLine(c.line);
        // ASSERT, not EXPECT: on a mismatch the test must end here, before *c.cells could be read
        // from an empty optional.
        ASSERT_EQ(cells.has_value(), c.cells.has_value()) << c.line;
        if (cells) {
            // The outer parentheses keep the commas between the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((std::array<long double, 4>{cells->a, cells->b, cells->c, cells->d}), *c.cells) << c.line;
        }
    }
    // Blanks around a comma are taken, but a comma without a number on both sides is refused, even
    // where four numbers stand on the line. A # makes a comment at the start of a line, not after
    // the numbers.
    for (const char* bad : {"1 2 3", "1 2 3 4 5", "1,,2,3,4", ",1,2,3,4", "1,2,3,4,", "1 2 x 4", "1 2 3 4#"})
        EXPECT_THROW(parseBatchLine(bad), ConversionError) << bad;
}

// In JSON a p shown as "<0.0001" is its unrounded value, never 0, and a
// McNemar table without discordant pairs has null statistic fields.
TEST(BatchLines, JsonPIsNeverZero) {
    struct Case {
        BatchRule rule;
        const char* line;
        // A piece of the object that must appear in the output. The comma after 0.0001 in the
        // third case is part of the check: it shows that no further digits follow the rounded
        // value.
        const char* member;
        const char* guards;
    } cases[] = {
        {BatchRule::Fisher, "25 14 7 32", "\"p_one_sided\":0.0000333596168421629",
         "Python fractions: 3.335961684216286e-05"},
        {BatchRule::ChiSquare, "25 14 7 32", "\"p\":0.000034215173139546",
         "mpmath: tail of 17.168, 3.4215173139546e-5"},
        {BatchRule::ChiSquare, "25 14 7 32", "\"fisher_p\":0.0001,", "rounds to 0.0001: the rounded value"},
        {BatchRule::McNemar, "10 0 0 10", "\"chi2\":null,\"corrected\":false,\"p\":null,\"p_range\":null,\"kappa\":1",
         "b + c = 0"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendBatchResult(out, c.rule, c.line, 1, {}, BatchOutput::Json);
        EXPECT_NE(out.find(c.member), std::string::npos) << c.guards << "\n" << out;
    }
    // Kappa does not need discordant pairs: with both counts on the diagonal the agreement is
    // complete and kappa is 1, so the last field is filled while the three before it stay empty.
    std::string tab;
    appendBatchResult(tab, BatchRule::McNemar, "10 0 0 10", 1, {});
    EXPECT_EQ(tab, "10\t0\t0\t10\t\t\t\t1\n") << "the command line leaves the statistic fields empty";
}

TEST(BatchLines, CellsAreEchoedInTheGeneralFormat) {
    struct Case {
        const char* line;
        // Up to 15 digits are written out: 999999999999999 just fits, and one more gives 1E15.
        const char* echo;
        const char* guards;
    } cases[] = {
        {"12 5 6 17", "12\t5\t6\t17\t", "whole counts"},
        {"2.5,0.125,0,1e20", "2.5\t0.125\t0\t1E20\t", "fractions and a huge value"},
        {"999999999999999 1 1 1", "999999999999999\t1\t1\t1\t", "the largest count written digit by digit"},
        {"1000000000000000 1 1 1", "1E15\t1\t1\t1\t", "1E15, not 16 digits"},
        {"-3 1 1 1", "-3\t1\t1\t1\t", "negative count"},
    };
    for (const Case& c : cases) {
        std::string out;
        // The dereference relies on each case line holding four numbers. The two empty strings
        // must still take up their columns, hence x, three TABs and y.
        appendBatchLine(out, *parseBatchLine(c.line), {"x", "", "", "y"});
        EXPECT_EQ(out, std::string(c.echo) + "x\t\t\ty\n") << c.guards;
    }
}

TEST(BatchLines, NegativeCountStopsTheRunUnderEveryRule) {
    for (BatchRule rule : {BatchRule::ChiSquare, BatchRule::McNemar, BatchRule::Fisher}) {
        // A count of -3 passes parseBatchLine, as the test above shows, so the refusal has to come
        // after parsing, and with the same message for the three rules.
        std::istringstream in("12 5 6 17\n5 -3 10 40\n1 2 3 4\n");
        std::ostringstream out;
        EXPECT_THAT([&] { streamBatch(rule, in, out, {}); },
                    ::testing::ThrowsMessage<Error>(::testing::StrEq("第2行“5 -3 10 40”：四格表数据不能为负数。")));
        const std::string written = out.str();
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << "the header and line 1 only";
    }
}

TEST(BatchLines, StreamStopsAtTheFirstBadLine) {
    std::istringstream in("# tables\n12 5 6 17\n\n1,9,11,3\n1 1e3000 0 1\n1 2 3 4\n");
    std::ostringstream out;
    // The fault of line 5, which is not a conversion error.
    EXPECT_THAT([&] { streamBatch(BatchRule::McNemar, in, out, {}); },
                ::testing::Throws<Error>(::testing::AllOf(
                    ::testing::Not(::testing::WhenDynamicCastTo<const ConversionError&>(::testing::_)),
                    ::testing::Property(&Error::what, ::testing::StartsWith("第5行“1 1e3000 0 1”：浮点运算错误")))));
    // These are the corrected statistics: (|5 - 6| - 1)² / 11 = 0 for the first table and (|9 -
    // 11| - 1)² / 20 = 0.05 for the second.
    EXPECT_EQ(out.str(),
              "a\tb\tc\td\t卡方值\tp值\tp值范围\tKappa\n"
              "12\t5\t6\t17\t0(校正)\t1\tp>0.05\t0.442\n"
              "1\t9\t11\t3\t0.05(校正)\t0.8231\tp>0.05\t-0.667\n");

    // The CR belongs to the line end, so the message must quote “1 2 3 x” without an escaped \r.
    std::istringstream bad("1 2 3 4\r\n1 2 3 x\r\n");
    std::ostringstream badOut;
    EXPECT_THAT([&] { streamBatch(BatchRule::Fisher, bad, badOut, {}); },
                ::testing::ThrowsMessage<ConversionError>(::testing::StrEq("第2行“1 2 3 x”：“x”不是有效的数值。")));
}

TEST(BatchLines, StreamDropsAByteOrderMarkAndQuotesBadLinesShortly) {
    // The mark is a literal of its own because a \x escape takes in the hex digits after it:
    // written together, \xBF12 would be one escape.
    std::istringstream bom(
        "\xEF\xBB\xBF"
        "12 5 6 17\r\n");
    std::ostringstream out;
    streamBatch(BatchRule::ChiSquare, bom, out, {});
    // The statistic is the uncorrected one: (12·17 - 5·6)² · 40 / (17 · 23 · 18 · 22) = 7.821.
    EXPECT_EQ(out.str(), "a\tb\tc\td\t卡方值\tp值\tp值范围\tFisher\n12\t5\t6\t17\t7.821\t0.0052\tp<0.01\t0.0095\n");

    // A line of a few KB is refused however long it goes on; a NUL or a DEL
    // is no blank but binary data. The message quotes the start of the line,
    // escaped, and says why.
    struct Case {
        // The line of blanks has 7 + 4090 = 4097 bytes, one too many for a table that is otherwise
        // good; with 4089 blanks, at the end of this test, it is taken. The line with a NUL needs
        // its length of 8 given, or the string would end at the NUL. The last case shows that a
        // comment line is checked for control characters as well.
        std::string line;
        const char* start;
        const char* reason;
    } bad[] = {
        {"1 2 3 " + std::string(1 << 20, '5'), "第2行“1 2 3 5555", "”：一行超过4096个字节。每行应为四个数值"},
        {"1 2 3 4" + std::string(4090, ' '), "第2行“1 2 3 4   ", "”：一行超过4096个字节。"},
        {std::string("1 2 3\0 4", 8), "第2行“1 2 3\\x00 4”", "”：含有控制字符"},
        {"1 2 3 4\x7f", "第2行“1 2 3 4\\x7f”", "”：含有控制字符"},
        {"# \x1b[31m", "第2行“# \\x1b[31m”", "”：含有控制字符"},
    };
    for (const Case& c : bad) {
        // With two jobs the error must reach the caller of streamBatch just as it does with one.
        for (const int jobs : {1, 2}) {
            std::istringstream in("1 2 3 4\n" + c.line + "\n1 2 3 4\n");
            std::ostringstream badOut;
            EXPECT_THAT([&] { streamBatch(BatchRule::Fisher, in, badOut, {}, jobs); },
                        ::testing::ThrowsMessage<ConversionError>(
                            ::testing::AllOf(::testing::StartsWith(c.start), ::testing::HasSubstr(c.reason),
                                             ::testing::SizeIs(::testing::Lt(400u)))))
                << c.start;
            // The line before it is written, nothing after it.
            const std::string written = badOut.str();
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << c.start;
        }
    }
    // The longest line taken: 4096 bytes before the CR LF.
    std::istringstream longest("1 2 3 4" + std::string(4089, ' ') + "\r\n");
    std::ostringstream longestOut;
    streamBatch(BatchRule::Fisher, longest, longestOut, {});
    EXPECT_THAT(longestOut.str(), ::testing::HasSubstr("\n1\t2\t3\t4\t"));
}

// An input that hands out one byte at a time, so that a CR LF is split
// between two reads.
class TrickleInput : public std::streambuf {
public:
    explicit TrickleInput(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        if (at_ == text_.size()) return traits_type::eof();
        // The get area is a single byte, so the reader has to come back here for the next one. The
        // byte is returned but not consumed; at_ already points past it, because the base class
        // calls again once the area is used up.
        setg(text_.data() + at_, text_.data() + at_, text_.data() + at_ + 1);
        ++at_;
        return traits_type::to_int_type(*gptr());
    }

private:
    // The get area points into this string, so it must not change while the buffer is being read.
    std::string text_;
    std::size_t at_ = 0;
};

// A line ends at LF, CR LF or a lone CR (old Mac files, some exports): each
// input gives what its lines give with LF ends, in any size of reads and
// chunks. The LF form is the reference; its results are checked above.
TEST(BatchLines, EveryLineEndEndsALine) {
    const std::string lf = "12 5 6 17\n\n1 9 11 3\n# x\n25 14 7 32\n";
    const std::string bad = "12 5 6 17\n\n1 2 x 4\n";
    struct Case {
        std::string input;
        std::string sameAs;
        const char* guards;
    } cases[] = {
        {"12 5 6 17\r\r1 9 11 3\r# x\r25 14 7 32\r", lf, "lone CRs, a blank line among them"},
        {"12 5 6 17\r\n\r\n1 9 11 3\r\n# x\r\n25 14 7 32", lf, "CR LF, no end on the last line"},
        {"12 5 6 17\r\n\n1 9 11 3\r# x\n25 14 7 32\r\n", lf, "all three mixed"},
        {"12 5 6 17\r\r\n1 2 x 4\r", bad, "CR then CR LF: line 3 is bad"},
        {"12 5 6 17\n\r1 2 x 4\n", bad, "LF then CR: line 3 is bad"},
    };
    const auto outcome = [](std::istream& in, int jobs, std::size_t chunkLines) {
        std::ostringstream out;
        try {
            // Output and error message go into one string, so a single comparison covers the
            // results written before the error as well as the error itself.
            streamBatch(BatchRule::Fisher, in, out, {}, jobs, chunkLines);
        } catch (const Error& e) {
            out << "error " << e.what();
        }
        return out.str();
    };
    for (const Case& c : cases) {
        std::istringstream reference(c.sameAs);
        const std::string expected = outcome(reference, 1, kBatchChunkLines);
        for (const int jobs : {1, 2})
            for (const std::size_t chunkLines : {std::size_t{1}, std::size_t{2}, kBatchChunkLines}) {
                // With chunks of one line, a CR LF also falls on the border of a chunk, where an
                // LF left over would count as one more blank line.
                std::istringstream whole(c.input);
                EXPECT_EQ(outcome(whole, jobs, chunkLines), expected)
                    << c.guards << ", jobs " << jobs << ", chunks of " << chunkLines;
                TrickleInput trickle(c.input);
                std::istream bytes(&trickle);
                EXPECT_EQ(outcome(bytes, jobs, chunkLines), expected)
                    << c.guards << " read byte by byte, jobs " << jobs << ", chunks of " << chunkLines;
            }
    }
    // Two numbers to a line are no table, whatever ends the line.
    std::istringstream halves("1 2\r3 4\r");
    // Were the CR taken for a blank, “1 2 3 4” would be a good table and no error would come.
    EXPECT_THAT(outcome(halves, 1, kBatchChunkLines), ::testing::HasSubstr("error 第1行“1 2”：每行应为四个数值"));
}

TEST(BatchLines, StreamStopsWhenTheOutputFails) {
    std::istringstream in("12 5 6 17\n1 9 11 3\n");
    std::ostringstream out;
    out.setstate(std::ios::badbit);  // a full disk or a closed output
    // The header is written before the first line is read, so the failure shows in time to leave
    // the input untouched. The call must return without an exception.
    streamBatch(BatchRule::Fisher, in, out, {});
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "12 5 6 17") << "nothing was read after the output failed";
}


// ---------------------------------------------------------------------------
// Several jobs.

// What a run wrote and how it ended.
struct StreamOutcome {
    std::string out;
    std::string error;  // the error's type and message, or empty

    bool operator==(const StreamOutcome&) const = default;
};

// An output that takes `capacity` bytes and then fails, like a full disk.
class SmallOutput : public std::streambuf {
public:
    explicit SmallOutput(std::size_t capacity) : capacity_(capacity) {}
    const std::string& text() const { return text_; }

protected:
    // There is no put area, so a character put singly comes here and goes through xsputn, which
    // alone keeps to the capacity. Returning eof makes the stream set badbit; 0 for an eof
    // argument means success.
    int overflow(int ch) override {
        if (ch == traits_type::eof()) return 0;
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // text_ cannot grow past capacity_, so the subtraction does not wrap. With a capacity of
        // 700 and 690 bytes stored, a write of 25 takes 10 and returns 10, and the short count
        // tells the stream that it failed.
        const std::size_t taken = std::min(capacity_ - text_.size(), static_cast<std::size_t>(n));
        text_.append(s, taken);
        return static_cast<std::streamsize>(taken);
    }

private:
    std::size_t capacity_;
    std::string text_;
};

StreamOutcome runStream(BatchRule rule, const std::string& input, std::size_t outputBytes, int jobs,
                        std::size_t chunkLines) {
    std::istringstream in(input);
    SmallOutput sink(outputBytes);
    std::ostream out(&sink);
    StreamOutcome outcome;
    // ConversionError must be caught before its base Error, or its name and text() would be lost.
    // The name goes into the result so that runs ending in different types do not compare equal.
    // The output is taken in either case, since lines written before an error count too.
    try {
        streamBatch(rule, in, out, {}, jobs, chunkLines);
    } catch (const ConversionError& e) {
        outcome.error = std::string("ConversionError ") + e.text() + " " + e.what();
    } catch (const CheckError& e) {
        outcome.error = std::string("CheckError ") + e.what();
    } catch (const FloatFault& e) {
        outcome.error = std::string("FloatFault ") + e.what();
    } catch (const Error& e) {
        outcome.error = std::string("Error ") + e.what();
    }
    outcome.out = sink.text();
    return outcome;
}

// 200 lines of tables with a BOM before the first, blank and comment lines,
// CR LF and comma-separated lines among them; `bad` replaces line badAt.
std::string mixedLines(int badAt = 0, const std::string& bad = "") {
    std::string text = "\xEF\xBB\xBF";
    for (int k = 1; k <= 200; ++k) {
        if (k == badAt)
            text += bad;
        else if (k % 11 == 0)
            text += "  ";
        else if (k % 13 == 0)
            text += "# tables " + std::to_string(k);
        else if (k % 7 == 0)
            text += std::to_string(k) + "," + std::to_string(k % 5) + ",3," + std::to_string(40 - k % 9) + "\r";
        else
            text += std::to_string(k % 17 + 1) + " " + std::to_string(k % 5 + 1) + "\t" + std::to_string(k % 9 + 2) +
                    " " + std::to_string(k);
        text += '\n';
    }
    return text;
}

TEST(BatchJobs, SeveralJobsWriteWhatOneJobWrites) {
    const std::size_t unlimited = std::string::npos;
    struct Case {
        BatchRule rule;
        std::string input;
        std::size_t outputBytes;
        const char* guards;
    } cases[] = {
        {BatchRule::Fisher, mixedLines(), unlimited, "every line, in input order"},
        {BatchRule::ChiSquare, mixedLines() + "1 2 3 4", unlimited, "a last line without LF"},
        {BatchRule::ChiSquare, mixedLines(173, "1 2 x 4"), unlimited, "a bad number in a late chunk"},
        {BatchRule::McNemar, mixedLines(120, "1 1e3000 0 1"), unlimited, "a fault of the rule, a plain Error"},
        {BatchRule::Fisher, mixedLines(1, "1 2 3"), unlimited, "the first line bad: the header alone"},
        {BatchRule::ChiSquare, mixedLines(190, "1 2 3 4 5") + mixedLines(5, "y"), unlimited,
         "the first of two bad lines"},
        {BatchRule::Fisher, mixedLines(150, "x"), 700, "the output fails first: no error, as with one job"},
        {BatchRule::Fisher, mixedLines(), 0, "the output fails at the header"},
        {BatchRule::ChiSquare, "\n# nothing\n", unlimited, "no table"},
    };
    for (const Case& c : cases) {
        const StreamOutcome one = runStream(c.rule, c.input, c.outputBytes, 1, kBatchChunkLines);
        for (int jobs : {2, 3})
            for (std::size_t chunkLines : {std::size_t{1}, std::size_t{7}, kBatchChunkLines})
                EXPECT_EQ(runStream(c.rule, c.input, c.outputBytes, jobs, chunkLines), one)
                    << c.guards << ", jobs " << jobs << ", chunks of " << chunkLines << " lines";
    }
    EXPECT_THAT(runStream(BatchRule::McNemar, mixedLines(120, "1 1e3000 0 1"), unlimited, 2, 7).error,
                ::testing::StartsWith("Error 第120行“1 1e3000 0 1”：浮点运算错误"));
}

// An input that counts the lines taken from it.
class CountingInput : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;
    // A stringbuf holds its whole text in the get area, so the part from eback() to gptr() is what
    // has been read since the start.
    long linesTaken() const { return std::count(eback(), gptr(), '\n'); }
};

// An output that records the most lines read and not yet written out.
class AheadOutput : public std::streambuf {
public:
    explicit AheadOutput(const CountingInput& input) : input_(input) {}
    long mostAhead = 0;

protected:
    int overflow(int ch) override { return ch; }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        written_ += std::count(s, s + n, '\n');
        // The write in hand counts as done. With 40 lines read and the header and 10 results
        // written, written_ is 11 and 40 - 10 = 30 lines are ahead. Nothing is locked here, so
        // reading and writing must not overlap.
        mostAhead = std::max(mostAhead, input_.linesTaken() - (written_ - 1));  // less the header
        return n;
    }

private:
    const CountingInput& input_;
    long written_ = 0;
};

TEST(BatchJobs, ReadsAtMostTwoChunksPerJobAhead) {
    std::string lines;
    // Each line is a table and gives one result line, so lines read and lines written can be
    // subtracted.
    for (int k = 0; k < 1000; ++k) lines += "12 5 6 17\n";
    for (int jobs : {2, 3}) {
        CountingInput buffer(lines);
        std::istream in(&buffer);
        AheadOutput sink(buffer);
        std::ostream out(&sink);
        streamBatch(BatchRule::ChiSquare, in, out, {}, jobs, 10);
        EXPECT_EQ(buffer.linesTaken(), 1000);
        EXPECT_GT(sink.mostAhead, 10) << "threads kept busy";
        // The limit is 40 lines for two jobs and 60 for three.
        EXPECT_LE(sink.mostAhead, 2 * jobs * 10) << "jobs " << jobs;
    }
}

// An input whose reading throws after `good` bytes.
class BrokenInput : public std::streambuf {
public:
    BrokenInput(std::string text, std::size_t good) : text_(std::move(text)) {
        // Reading runs from memory up to this end; the first byte beyond it calls underflow, which
        // throws.
        setg(text_.data(), text_.data(), text_.data() + std::min(good, text_.size()));
    }

protected:
    int_type underflow() override { throw std::runtime_error("device gone"); }

private:
    std::string text_;
};

TEST(BatchJobs, AReadErrorEndsTheRunAfterTheLinesReadWhole) {
    const std::string input = mixedLines();
    for (int jobs : {1, 2}) {
        // The stream takes the exception for a read error and ends like the input.
        BrokenInput broken(input, 1000);
        std::istream in(&broken);
        std::ostringstream out;
        streamBatch(BatchRule::Fisher, in, out, {}, jobs, 7);
        EXPECT_TRUE(in.bad());
        // Of the 1000 readable bytes, those up to the last LF form whole lines. The piece after it
        // must give neither a result nor an error.
        std::istringstream whole(input.substr(0, input.rfind('\n', 999) + 1));
        std::ostringstream expected;
        streamBatch(BatchRule::Fisher, whole, expected, {});
        EXPECT_EQ(out.str(), expected.str()) << "jobs " << jobs;

        // A stream told to pass the exception on: it leaves the run, the threads stopped.
        BrokenInput throwing(input, 1000);
        std::istream loud(&throwing);
        // With badbit in its mask the stream rethrows what underflow threw instead of just setting
        // the bit.
        loud.exceptions(std::ios::badbit);
        std::ostringstream ignored;
        EXPECT_THROW(streamBatch(BatchRule::Fisher, loud, ignored, {}, jobs, 7), std::runtime_error) << "jobs " << jobs;
    }
}

}  // namespace
}  // namespace tallymere::cli
