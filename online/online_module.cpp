#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "base/errors.hpp"
#include "online/online_commands.hpp"

namespace tallymere::online {

QString onlineModulePath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/" + TALLYMERE_ONLINE_MODULE_FROM_PROGRAM);
}

std::unique_ptr<OnlineCommands> loadOnlineCommands(const QString& modulePath, const std::filesystem::path& settingsDir,
                                                   const Prompts& prompts) {
    // Never unloaded: probes abandoned at exit still run its code.
    QLibrary module(modulePath);
    // Every symbol resolved now, so a damaged or mismatched module is
    // refused here rather than failing in the middle of a command.
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const QString file = "“" + QDir::toNativeSeparators(modulePath) + "”";
    // Every message says what cannot be used, why, and what helps.
    const auto refused = [](const QString& reason) {
        return Error(("检查更新和在线帮助无法使用：" + reason + "\n请重新安装本程序。").toStdString());
    };
    // Only a whole path: a relative one would be taken from the current
    // folder or searched for.
    if (!QFileInfo(modulePath).isAbsolute() || !QFileInfo::exists(modulePath))
        throw refused("找不到联网模块" + file + "。");
    if (!module.load()) throw refused("联网模块" + file + "无法加载（" + module.errorString() + "）。");
    const auto create = reinterpret_cast<CreateCommands>(module.resolve(kCreateCommandsEntry));
    if (!create) throw refused("联网模块" + file + "不完整。");
    std::unique_ptr<OnlineCommands> commands(create(&settingsDir, &prompts));
    if (!commands) throw refused("联网模块" + file + "未能启动。");
    return commands;
}

}  // namespace tallymere::online
