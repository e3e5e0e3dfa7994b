#pragma once
// The command line's batch: one 2x2 table a b c d per input line, one result
// line per table, as TAB-separated text or JSON lines, computed on one
// thread or on several with the lines kept in input order. The results of
// a table come from the batch rules of stats/batch.hpp.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimals.hpp"
#include "stats/batch.hpp"

namespace tallymere::cli {

// The longest line batch reads, in bytes: far beyond any four numbers, and
// small enough that a line without an end (a binary file, a flood) costs no
// memory. A longer line is refused as soon as it passes this length.
inline constexpr std::size_t kMaxBatchLineBytes = 4096;

// The four numbers of a line, separated by TABs, blanks or a comma; nothing
// for a blank line or a line starting with '#'. Anything else throws
// ConversionError: a line longer than kMaxBatchLineBytes, a line holding a
// control character other than TAB and CR (a NUL is not a blank), a line
// that is not four numbers.
std::optional<FourFoldCells> parseBatchLine(std::string_view line);
// "a", "b", "c", "d" and the rule's four titles, TAB-separated; with `exact`
// under Fisher's rule the exact columns' titles follow.
std::string batchHeaderLine(BatchRule rule, bool exact = false);
// Appends one output line (the four numbers and the four texts, TAB-separated,
// ended by LF).
// The exact values, when given, follow as three more texts (empty where absent).
void appendBatchLine(std::string& out, const FourFoldCells& cells, const BatchTexts& texts,
                     const std::optional<BatchExact>& exact = std::nullopt);
// How the command line's batch writes its results: the header and TAB lines,
// or one JSON object per line without a header.
enum class BatchOutput { Tab, Json };
// The one step from an input line to its output: appends the output line of
// line `number` of the input (its text as read, without the LF) to `out`, or
// nothing for a blank line or a line starting with '#'. A byte-order mark
// before line 1 and a CR at the end are dropped. A line that does not parse
// throws a ConversionError, a negative count a CheckError ("四格表数据不能为
// 负数。"), a fault of the rule an Error; the message names
// the line number and quotes its text (quoteInput).
void appendBatchResult(std::string& out, BatchRule rule, std::string_view line, long long number,
                       const DecimalSettings& dec, BatchOutput output = BatchOutput::Tab);

// Lines a parallel batch run hands to a thread at a time; a chunk also ends
// once it holds kBatchChunkBytes of input.
inline constexpr std::size_t kBatchChunkLines = 4096;
inline constexpr std::size_t kBatchChunkBytes = std::size_t{1} << 20;

// Reads lines, each ended by LF, CR LF or a lone CR, in blocks cut into
// chunks of `chunkLines` lines; writes the header (TAB output only) and one
// line per table (appendBatchResult) as it goes, in input order. A line that does not parse, or a fault of the
// rule, ends the run with its error after every earlier line is written and
// before any later one is. The run also ends, without an error, when `in`
// fails to read or `out` to write: the caller checks both streams.
//
// With jobs above 1, that many threads compute the chunks while this thread
// reads ahead and writes; at most two chunks per thread (and part of a line)
// are read and not yet written, so the memory needed does not grow with the
// input. The output and the error (its type and message) are those of one
// job, and the error is thrown here after the threads have stopped.
void streamBatch(BatchRule rule, std::istream& in, std::ostream& out, const DecimalSettings& dec, int jobs = 1,
                 std::size_t chunkLines = kBatchChunkLines, BatchOutput output = BatchOutput::Tab);

}  // namespace tallymere::cli
