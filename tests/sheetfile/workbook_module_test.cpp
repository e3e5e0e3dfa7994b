// The desktop program's workbooks through their module: the module's
// libraries are mapped only once a workbook is read or written, a workbook
// then goes through as before, and a module that is missing, is not a
// library or lacks the entry point is refused with a message, never a crash.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/errors.hpp"
#include "config/temp_dir.hpp"
#include "sheetfile/sheet_file.hpp"
#include "sheetfile/workbook_module.hpp"

using namespace tallymere;
using namespace tallymere::sheetfile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(library) != std::string::npos;
}

class WorkbookModuleTest : public TempDirTest {};

// The current folder changed for a while.
struct CurrentFolder {
    explicit CurrentFolder(const std::filesystem::path& dir) : before(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

// First, before anything in this process has touched a workbook.
TEST_F(WorkbookModuleTest, TheLibrariesAreMappedOnlyWhenAWorkbookIsUsed) {
    const Rows rows = {{"身高", "组"}, {"1.5", "甲"}, {"-2", "乙"}};
    write(dir() / "a.csv", "身高,组\n1.5,甲\n");
    EXPECT_EQ(readDataFile(dir() / "a.csv"), (Rows{{"身高", "组"}, {"1.5", "甲"}}));
    for (const char* library : {"libxlsxwriter", "libminizip", "libcrypto"}) EXPECT_FALSE(mapped(library)) << library;
    writeXlsx(dir() / "a.xlsx", rows);
    EXPECT_TRUE(mapped("libxlsxwriter"));
    EXPECT_EQ(readDataFile(dir() / "a.xlsx"), rows);
}

TEST_F(WorkbookModuleTest, UnusableModulesAreRefused) {
    write(dir() / "text.so", "not a library\n");
    const CurrentFolder inDir(dir());
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &libc), 0);
    const struct {
        std::filesystem::path module;
        std::string reason;
    } cases[] = {
        {dir() / "gone.so", "找不到工作簿模块“" + (dir() / "gone.so").string() + "”。"},
        // Never looked for in the current folder.
        {"text.so", "找不到工作簿模块“text.so”。"},
        {dir() / "text.so", "工作簿模块“" + (dir() / "text.so").string() + "”无法加载（"},
        {libc.dli_fname, std::string("工作簿模块“") + libc.dli_fname + "”不完整。"},  // loads, but is not the module
    };
    for (const auto& c : cases) {
        try {
            loadWorkbookModule(c.module);
            ADD_FAILURE() << c.module << " was accepted";
        } catch (const CheckError& e) {
            EXPECT_THAT(e.what(), StartsWith("无法读写Excel工作簿（.xlsx）：")) << c.module;
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
            EXPECT_THAT(e.what(), ::testing::EndsWith("\n请重新安装本程序。"));
        }
    }
}

}  // namespace
