#include "ui/browser.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace tallymere::ui {

bool openInBrowser(const QUrl& address) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (!opener.isEmpty()) {
        // Owned by the application, so that an opener still running after
        // the wait is not killed; it deletes itself once it ends.
        auto* process = new QProcess(QCoreApplication::instance());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->start(opener, {address.toString(QUrl::FullyEncoded)});
        if (!process->waitForStarted(3000)) {
            process->deleteLater();
            return false;
        }
        if (!process->waitForFinished(3000)) return true;
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
#endif
    return QDesktopServices::openUrl(address);
}

}  // namespace tallymere::ui
