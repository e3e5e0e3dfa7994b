#include "stats/text_grid.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tallymere {
namespace {

// A grid with a header row and column and rows × cols data cells.
TextGrid dataGrid(int cols, int rows) { return TextGrid(cols + 1, rows + 1); }

std::vector<std::string> rowTexts(const TextGrid& g, int row) {
    std::vector<std::string> out;
    for (int c = 1; c < g.ColCount(); ++c) out.push_back(g.cell(c, row));
    return out;
}

TEST(TextGrid, BlockTextOfSelection) {
    TextGrid g = dataGrid(3, 2);
    const char* texts[2][3] = {{"1", "2", "3"}, {"4", "", "6"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) g.setCell(c + 1, r + 1, texts[r][c]);
    g.setSelection({1, 1, 3, 2});
    EXPECT_EQ(StringGridSelectText(g), "1\t2\t3\r\n4\t\t6\r\n");
    g.setFocus(2, 1);
    EXPECT_EQ(StringGridSelectText(g), "2\r\n");
    TextGrid empty = dataGrid(2, 2);
    empty.selectAll();
    EXPECT_EQ(StringGridSelectText(empty), "\t\r\n\t\r\n");
}

TEST(TextGrid, SelectionStaysInsideTheDataCells) {
    TextGrid g = dataGrid(4, 4);
    g.setSelection({0, 0, 9, 9});
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 4, 4}));
    g.setFocus(0, 0);
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(g.Row(), 1);
    g.setFocus(4, 4);
    g.setRowCount(3);
    EXPECT_EQ(g.Row(), 2);
}

TEST(TextGridPaste, FieldRule) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        // A line with a TAB is split at each TAB.
        {"1\t\t3", {"1", "", "3"}},  // two TABs enclose an empty field
        {"\t5\t", {"", "5", ""}},  // leading and trailing TABs too
        {" 1 \t2 000", {" 1 ", "2 000"}},  // blanks belong to their field
        {"\"a\tb\"\t2", {"a\tb", "2"}},  // quoted field keeps its TAB
        {"\"a\"\t\t\"\"", {"a", "", ""}},  // quoted fields around an empty one
        {"\"a\"b\tc", {"a", "b", "c"}},  // text after the quote is a new field
        // A line without a TAB is split at runs of blanks.
        {" 1 000 ", {"1", "000"}},
        {"1  2 3", {"1", "2", "3"}},
        {"\"say \"\"hi\"\"\"x", {"say \"hi\"", "x"}},  // doubled quotes; text after the quote is a new field
        {"ab\"c", {"ab\"c"}},  // a quote inside a plain field is plain
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pasteFields(c.line), c.fields) << c.line;
}

TEST(TextGridPaste, CopiedBlockPastesBackAsTheSameCells) {
    using Block = std::vector<std::vector<std::string>>;
    struct Case {
        Block block;
        PasteRule rule;
        const char* guards;
    } cases[] = {
        {{{"1", "", "3"}, {"", "", ""}, {" 2.5 ", "1 000", ""}},
         PasteRule::Text,
         "empty cells, a whole empty row, blanks: several columns keep their places as text"},
        {{{"1", "", "3"}, {"", "", ""}, {" 2.5 ", "1 000", ""}}, PasteRule::Block, "the same as our own block"},
        {{{"5"}, {""}, {"1 000"}, {" 7"}},
         PasteRule::Block,
         "one column: an empty cell empties its cell, blanks stay inside their cell"},
        {{{"\"q\"", "a\"b"}, {"", "\""}}, PasteRule::Block, "quotes come back as they were typed"},
    };
    for (const Case& c : cases) {
        // The block is pasted over cells that all hold text.
        const int rows = static_cast<int>(c.block.size()), cols = static_cast<int>(c.block[0].size());
        TextGrid g = dataGrid(2 * cols, rows + 1);
        for (int r = 1; r <= rows + 1; ++r)
            for (int col = 1; col <= 2 * cols; ++col) g.setCell(col, r, "x");
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col)
                g.setCell(col + 1, r + 1, c.block[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)]);
        g.setSelection({1, 1, cols, rows});
        const std::string copied = StringGridSelectText(g);

        g.setFocus(cols + 1, 2);
        StringGridPasteText(g, copied, c.rule);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col)
                EXPECT_EQ(g.cell(col + cols + 1, r + 2),
                          c.block[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)])
                    << c.guards << ": row " << r << " column " << col;
        EXPECT_EQ(g.cell(cols + 1, 1), "x") << c.guards << ": the row above untouched";
    }
}

TEST(TextGridPaste, LinesAndAnchor) {
    EXPECT_EQ(pasteLines("1\r\n2\r3\n4\r\n").size(), 4u);
    EXPECT_EQ(pasteLines("1\r\n\r\n2").size(), 3u);

    TextGrid g = dataGrid(4, 4);
    g.setFocus(3, 3);
    StringGridPasteText(g, "a\tb\tc\td\te\r\nf\tg\th\ti\tj\r\nk\r\nl\r\nm\r\n");
    EXPECT_EQ(rowTexts(g, 3), (std::vector<std::string>{"", "", "a", "b"}));
    EXPECT_EQ(rowTexts(g, 4), (std::vector<std::string>{"", "", "f", "g"}));
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.cell(0, 3), "");  // headers untouched

    TextGrid h = dataGrid(3, 3);
    h.setCell(2, 2, "keep");
    h.setFocus(1, 1);
    StringGridPasteText(h, "1\t\t3\r\n\r\n7\r\n");  // the empty line still uses its row
    EXPECT_EQ(rowTexts(h, 1), (std::vector<std::string>{"1", "", "3"}));
    EXPECT_EQ(rowTexts(h, 2), (std::vector<std::string>{"", "keep", ""}));
    EXPECT_EQ(rowTexts(h, 3), (std::vector<std::string>{"7", "", ""}));
    StringGridPasteText(h, "");
    EXPECT_EQ(rowTexts(h, 1), (std::vector<std::string>{"1", "", "3"}));
}

TEST(TextGridPaste, AnchorIsTheFocusNotTheSelectionCorner) {
    TextGrid g = dataGrid(3, 3);
    g.setFocus(2, 2);
    g.setSelection({1, 1, 3, 3});  // the focus stays inside
    StringGridPasteText(g, "x");
    EXPECT_EQ(g.cell(2, 2), "x");
    EXPECT_EQ(g.cell(1, 1), "");
}

TEST(TextGrid, ClearSelectionAndClearAll) {
    TextGrid a = dataGrid(2, 2), b = dataGrid(2, 2);
    for (TextGrid* g : {&a, &b}) {
        g->setCell(0, 1, "1");
        g->setCell(1, 0, "变量1");
        g->setCell(1, 1, "5");
        g->setCell(2, 2, "6");
    }
    a.selectAll();
    StringGridDelSelectText(a);
    b.clearData();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a.cell(c, r), b.cell(c, r));
    EXPECT_EQ(a.cell(0, 1), "1");
    EXPECT_EQ(a.cell(1, 0), "变量1");
    EXPECT_EQ(a.cell(1, 1), "");
}

TEST(TextGrid, EnterNavigation) {
    struct Case {
        int col, row;
        bool ctrl;
        int toCol, toRow;
        bool compute;
    } cases[] = {
        {1, 1, false, 2, 1, false},  // along the row
        {3, 1, false, 1, 2, false},  // last column: first column of the next row
        {3, 3, false, 3, 3, true},  // last cell: compute, focus stays
        {1, 1, true, 1, 2, false},  // Ctrl: on to the next row
        {3, 1, true, 1, 3, false},  // Ctrl after wrapping moves on once more
        {2, 3, true, 3, 3, false},  // ending in the last column: no Ctrl step
        {1, 3, true, 1, 3, false},  // never beyond the last row
    };
    for (const Case& c : cases) {
        TextGrid g = dataGrid(3, 3);
        g.setFocus(c.col, c.row);
        EXPECT_EQ(moveOnEnter(g, c.ctrl), c.compute) << c.col << "," << c.row;
        EXPECT_EQ(g.Col(), c.toCol) << c.col << "," << c.row << " ctrl " << c.ctrl;
        EXPECT_EQ(g.Row(), c.toRow) << c.col << "," << c.row << " ctrl " << c.ctrl;
    }
}

TEST(TextGrid, GridsWithoutFixedColumn) {
    TextGrid g(4, 3, 0, 1);
    g.selectAll();
    EXPECT_EQ(g.selection(), (GridRect{0, 1, 3, 2}));
    g.setFocus(0, 1);
    StringGridPasteText(g, "1\t2");
    EXPECT_EQ(g.cell(0, 1), "1");
}

// The grid against a plain rows × columns table of texts, through random
// edits: storing rows only up to their last non-empty cell must not show.
TEST(TextGrid, StorageBehavesLikeAFullTable) {
    struct Reference {
        int cols;
        std::vector<std::vector<std::string>> rows;
    };
    std::mt19937 random(16);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(std::max(n, 1))); };
    for (int run = 0; run < 50; ++run) {
        TextGrid g(5, 5);
        Reference ref{5, std::vector<std::vector<std::string>>(5, std::vector<std::string>(5))};
        for (int step = 0; step < 200; ++step) {
            const int col = pick(ref.cols + 1), row = pick(static_cast<int>(ref.rows.size()) + 1);
            switch (pick(8)) {
                case 0:
                case 1: {
                    const std::string text = pick(3) == 0 ? "" : std::to_string(step);
                    g.setCell(col, row, text);
                    if (col < ref.cols && row < static_cast<int>(ref.rows.size())) ref.rows[row][col] = text;
                    break;
                }
                case 2:
                    g.setColCount(col + 1);
                    ref.cols = col + 1;
                    for (auto& r : ref.rows) r.resize(static_cast<std::size_t>(ref.cols));
                    break;
                case 3:
                    g.setRowCount(row + 1);
                    ref.rows.resize(static_cast<std::size_t>(row + 1), std::vector<std::string>(ref.cols));
                    break;
                case 4:
                    g.deleteCol(col);
                    if (col < ref.cols) {
                        for (auto& r : ref.rows) r.erase(r.begin() + col);
                        --ref.cols;
                    }
                    break;
                case 5:
                    g.deleteRow(row);
                    if (row < static_cast<int>(ref.rows.size())) ref.rows.erase(ref.rows.begin() + row);
                    break;
                case 6:
                    g.clearCol(col);
                    for (auto& r : ref.rows)
                        if (col < ref.cols) r[col].clear();
                    break;
                default:
                    g.clearData();
                    for (std::size_t r = 1; r < ref.rows.size(); ++r)
                        for (int c = 1; c < ref.cols; ++c) ref.rows[r][c].clear();
                    break;
            }
            ASSERT_EQ(g.ColCount(), ref.cols);
            ASSERT_EQ(g.RowCount(), static_cast<int>(ref.rows.size()));
            for (int r = 0; r <= g.RowCount(); ++r)
                for (int c = 0; c <= g.ColCount(); ++c) {
                    const bool inside = r < g.RowCount() && c < g.ColCount();
                    ASSERT_EQ(g.cell(c, r), inside ? ref.rows[r][c] : "") << "run " << run << " step " << step;
                }
        }
    }
}

// Undo keeps what an edit replaced and exchanges it with the grid: an
// exchange moves exactly the rectangle's cells, and a second one gives the
// grid back as it was, for whole rows, a block inside, and a rectangle that
// reaches past the grid's last row and column.
TEST(TextGrid, SwapCellsExchangesARectangleAndBack) {
    const struct {
        GridRect rect;
        const char* what;
    } cases[] = {
        {{0, 0, 4, 3}, "every cell, whole rows"},
        {{0, 2, 4, 2}, "one whole row"},
        {{2, 1, 3, 2}, "a block inside"},
        {{3, 2, 9, 9}, "past the last row and column"},
    };
    for (const auto& c : cases) {
        TextGrid g(5, 4);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 5; ++col) g.setCell(col, r, std::to_string(r * 10 + col));
        const TextGrid before = g;
        TextGrid::CellRows held;  // empty: the exchange empties the rectangle
        g.swapCells(c.rect, held);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 5; ++col) {
                const bool inside = col >= c.rect.left && col <= c.rect.right && r >= c.rect.top && r <= c.rect.bottom;
                EXPECT_EQ(g.cell(col, r), inside ? "" : before.cell(col, r)) << c.what << " " << col << "," << r;
            }
        g.swapCells(c.rect, held);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(rowTexts(g, r), rowTexts(before, r)) << c.what;
        for (int r = 0; r < 4; ++r) EXPECT_EQ(g.cell(0, r), before.cell(0, r)) << c.what;
    }
}

// Held rows whose texts start at column 0 (as a paste gathers them): the
// exchange puts exactly the rectangle's cells in place and keeps the cells
// left and right of it, whatever the held entries left of the rectangle
// hold; a second exchange gives both sides back. The expected cells follow
// from the definition, cell by cell.
TEST(TextGrid, SwapCellsWithRowsFromColumnZero) {
    const struct {
        GridRect rect;
        const char* what;
    } cases[] = {
        {{2, 0, 3, 4}, "columns inside, rows with cells left, inside and right of them"},
        {{0, 1, 2, 3}, "from column 0, not the whole width"},
        {{0, 0, 5, 4}, "whole rows"},
        {{4, 3, 9, 7}, "past the last row and column"},
    };
    const auto before = [] {
        TextGrid g(6, 5);
        const char* rows[5][6] = {
            {"h0"}, {"h1", "a1", "b1", "c1"}, {"h2", "", "", "", "", "z2"}, {}, {"", "", "b4", "c4", "d4", "e4"}};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 6; ++c)
                if (rows[r][c]) g.setCell(c, r, rows[r][c]);
        return g;
    }();
    for (const auto& c : cases) {
        const int rows = c.rect.bottom - c.rect.top + 1;
        // Row i of the rectangle: texts up to its right column or one short
        // of it, with texts left of the rectangle that are not cells; row 2
        // holds nothing.
        TextGrid::CellRows held(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            if (i == 2) continue;
            for (int col = 0; col <= c.rect.right - i % 2; ++col)
                held[i].push_back(col < c.rect.left ? "not a cell" : "H" + std::to_string(i) + std::to_string(col));
        }
        const TextGrid::CellRows given = held;
        const auto heldText = [&](const TextGrid::CellRows& h, int i, int col) {
            const auto& row = h[static_cast<std::size_t>(i)];
            return static_cast<std::size_t>(col) < row.size() ? row[static_cast<std::size_t>(col)] : std::string();
        };
        TextGrid g = before;
        g.swapCells(c.rect, held, 0);
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 6; ++col) {
                const bool inside = col >= c.rect.left && col <= c.rect.right && r >= c.rect.top && r <= c.rect.bottom;
                EXPECT_EQ(g.cell(col, r), inside ? heldText(given, r - c.rect.top, col) : before.cell(col, r))
                    << c.what << " " << col << "," << r;
                if (inside) {
                    EXPECT_EQ(heldText(held, r - c.rect.top, col), before.cell(col, r))
                        << c.what << " " << col << "," << r;
                }
            }
        g.swapCells(c.rect, held, 0);
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 6; ++col) EXPECT_EQ(g.cell(col, r), before.cell(col, r)) << c.what;
        for (int i = 0; i < rows; ++i)
            for (int col = std::max(c.rect.left, 0); col <= c.rect.right; ++col)
                EXPECT_EQ(heldText(held, i, col), heldText(given, i, col)) << c.what << " " << col << "," << i;
    }
}

TEST(TextGrid, AHugeLogicalSizeCostsOnlyItsTexts) {
    // A million rows and columns: rows × columns empty strings would be
    // 32 TB; the grid stores one text per row set here.
    TextGrid g(1'000'001, 1'000'001);
    g.setCell(1'000'000, 1, "far");
    g.setCell(1, 1'000'000, "deep");
    EXPECT_EQ(g.cell(1'000'000, 1), "far");
    EXPECT_EQ(g.cell(999'999, 1), "");
    EXPECT_EQ(g.cell(1, 1'000'000), "deep");
    g.selectAll();
    EXPECT_EQ(g.selection(), (GridRect{1, 1, 1'000'000, 1'000'000}));
    StringGridPasteText(g, "1\t2\r\n3");
    EXPECT_EQ(g.cell(2, 1), "2");
}

// A dragged row or column carries its cells and shifts those between by one,
// in both directions; a kept header row or column stays where it is.
TEST(TextGrid, MoveRowAndColumnCarryTheirCells) {
    const struct {
        bool rows;
        int from, to, keep;
        std::vector<std::string> order;  // the moved lines' first texts afterwards, lines 0 to 3
        const char* what;
    } cases[] = {
        {true, 1, 3, 0, {"0", "2", "3", "1"}, "row down, headers with it"},
        {true, 3, 1, 0, {"0", "3", "1", "2"}, "row up"},
        {true, 1, 3, 1, {"0", "2", "3", "1"}, "row down, header column stays"},
        {false, 1, 3, 0, {"0", "2", "3", "1"}, "column right"},
        {false, 3, 1, 1, {"0", "3", "1", "2"}, "column left, header row stays"},
        {true, 2, 2, 0, {"0", "1", "2", "3"}, "no move"},
        {true, 1, 7, 0, {"0", "1", "2", "3"}, "outside the grid: ignored"},
    };
    for (const auto& c : cases) {
        TextGrid g(4, 4);
        // Cell (col, row) holds "row.col", so each line tells where it came from.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) g.setCell(col, r, std::to_string(r) + "." + std::to_string(col));
        if (c.rows) {
            g.moveRow(c.from, c.to, c.keep);
        } else {
            g.moveCol(c.from, c.to, c.keep);
        }
        for (int line = 0; line < 4; ++line)
            for (int across = 0; across < 4; ++across) {
                const int col = c.rows ? across : line, row = c.rows ? line : across;
                const bool kept = c.rows ? col < c.keep : row < c.keep;
                const std::string from = kept ? std::to_string(line) : c.order[static_cast<std::size_t>(line)];
                const std::string expected =
                    c.rows ? from + "." + std::to_string(col) : std::to_string(row) + "." + from;
                EXPECT_EQ(g.cell(col, row), expected) << c.what << " at " << col << "," << row;
            }
    }
}

}  // namespace
}  // namespace tallymere
