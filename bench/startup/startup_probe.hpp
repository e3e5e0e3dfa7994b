#pragma once
// What the two start-up programs report: the moment their main window is
// first painted, on the system-wide monotonic clock, and the resident memory
// at that moment. The driver started the process and read the same clock
// just before, so the difference is the whole start-up: loading the program
// and its libraries, Qt's set-up, building the window and its first paint.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace tallymere::bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

inline long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Watches a window for its first paint, prints "shown <ns> <VmRSS kB> <VmHWM kB>"
// and ends the program.
class FirstPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint) {
            done_ = true;
            const long long ns = monotonicNs();
            std::printf("shown %lld %ld %ld\n", ns, statusKiB("VmRSS"), statusKiB("VmHWM"));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

}  // namespace tallymere::bench
