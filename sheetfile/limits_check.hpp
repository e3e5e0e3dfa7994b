#pragma once
// The size checks that every reader of data files makes as it reads, so that
// a file beyond the limits is refused before it is all held.

#include <string>

#include "base/errors.hpp"
#include "sheetfile/sheet_file.hpp"

namespace tallymere::sheetfile {

class LimitsCheck {
public:
    // A table of `rows` rows (the name row included) is within the limit.
    static void checkRows(std::size_t rows) {
        if (rows > kMaxDataFileRows)
            throw CheckError("文件的行数超过了数据表的上限（" + std::to_string(kMaxDataFileRows) +
                             "行，含变量名行），无法打开。");
    }
    static void checkColumns(std::size_t columns) {
        if (columns > kMaxDataFileColumns)
            throw CheckError("文件的列数超过了数据表的上限（" + std::to_string(kMaxDataFileColumns) +
                             "列），无法打开。");
    }
    // One more non-empty cell.
    void addCell() {
        if (++cells_ > kMaxDataFileCells)
            throw CheckError("文件的非空单元格超过了数据表的上限（" + std::to_string(kMaxDataFileCells) +
                             "个），无法打开。");
    }

private:
    std::size_t cells_ = 0;
};

}  // namespace tallymere::sheetfile
