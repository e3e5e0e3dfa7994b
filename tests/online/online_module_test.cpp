// Loading the online client's module: a module that is missing, is not a
// library, or lacks the entry point is refused with a message that names the
// file and says how to get it back, never a crash; the built module loads
// and brings Qt Network with it.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/errors.hpp"
#include "online/online_commands.hpp"

namespace {

bool networkMapped() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
}

}  // namespace

class OnlineModuleTest : public QObject {
    Q_OBJECT
private slots:
    void unusableModulesAreRefused_data();
    void unusableModulesAreRefused();
    void theBuiltModuleLoads();
};

void OnlineModuleTest::unusableModulesAreRefused_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("reason");
    static QTemporaryDir dir;
    QFile text(dir.filePath("libtallymere_online.so"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a library\n") > 0);
    text.close();
    QTest::newRow("missing") << dir.filePath("gone/libtallymere_online.so") << "找不到联网模块";
    QTest::newRow("not a library") << text.fileName() << "无法加载（";
    // Never looked for in the current folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    QTest::newRow("relative") << "libtallymere_online.so"
                              << "找不到联网模块";
    // A library that loads but is not the module.
    QTest::newRow("no entry point") << QString(QT_CORE_LIBRARY) << "不完整";
}

void OnlineModuleTest::unusableModulesAreRefused() {
    QFETCH(QString, module);
    QFETCH(QString, reason);
    bool informed = false;
    const tallymere::online::Prompts prompts{[&](const QString&) { informed = true; }, {}, {}, {}};
    try {
        tallymere::online::loadOnlineCommands(module, QDir::tempPath().toStdString(), prompts);
        QFAIL("the module was accepted");
    } catch (const tallymere::Error& e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.startsWith("检查更新和在线帮助无法使用："), qPrintable(text));
        QVERIFY2(text.contains("“" + module + "”") && text.contains(reason), qPrintable(text));
        QVERIFY2(text.endsWith("\n请重新安装本程序。"), qPrintable(text));
    }
    QVERIFY(!informed);
}

void OnlineModuleTest::theBuiltModuleLoads() {
    QVERIFY(!networkMapped());
    QCOMPARE(tallymere::online::onlineModulePath(), QString(TALLYMERE_ONLINE_MODULE));
    const auto commands = tallymere::online::loadOnlineCommands(tallymere::online::onlineModulePath(),
                                                                QDir::tempPath().toStdString(), {});
    QVERIFY(commands);
    QVERIFY(!commands->busy());
    QVERIFY(networkMapped());
}

QTEST_GUILESS_MAIN(OnlineModuleTest)
#include "online_module_test.moc"
