#include "sheetfile/workbook_module.hpp"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "base/errors.hpp"

namespace tallymere::sheetfile {

namespace fs = std::filesystem;

fs::path workbookModulePath() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // Unknown: nothing, rather than a path that would be taken from the
    // current folder.
    if (ec || !program.is_absolute()) return {};
    return (program.parent_path() / TALLYMERE_WORKBOOK_MODULE_FROM_PROGRAM).lexically_normal();
}

const WorkbookFunctions& loadWorkbookModule(const fs::path& module) {
    const std::string file = "“" + module.string() + "”";
    const auto refused = [](const std::string& reason) {
        return CheckError("无法读写Excel工作簿（.xlsx）：" + reason + "\n请重新安装本程序。");
    };
    std::error_code ec;
    // Only a whole path: dlopen would take a relative one from the current
    // folder or search for it.
    if (!module.is_absolute() || !fs::is_regular_file(module, ec)) throw refused("找不到工作簿模块" + file + "。");
    // Never closed: a read or write may still be under way at exit. Every
    // symbol is resolved now, so a damaged module is refused here.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw refused("工作簿模块" + file + "无法加载（" + (why ? why : "") + "）。");
    }
    const auto entry = reinterpret_cast<WorkbookEntry>(dlsym(handle, kWorkbookEntry));
    const WorkbookFunctions* functions = entry ? entry() : nullptr;
    if (!functions || !functions->read || !functions->write) throw refused("工作簿模块" + file + "不完整。");
    return *functions;
}

namespace {

// The program's module, opened once by whichever thread first needs it; a
// failed open is tried again at the next workbook.
const WorkbookFunctions& programModule() {
    static const WorkbookFunctions& functions = loadWorkbookModule(workbookModulePath());
    return functions;
}

}  // namespace

Rows readXlsx(const fs::path& file, FileExtras* extras, std::stop_token stop, Progress* progress) {
    return programModule().read(file, extras, std::move(stop), progress);
}

void writeXlsx(const fs::path& file, const TableView& rows, Progress* progress) {
    programModule().write(file, rows, progress);
}

}  // namespace tallymere::sheetfile
