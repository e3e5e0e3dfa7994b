#include "app/program_start.hpp"

#include <QCommandLineParser>
#include <QSocketNotifier>
#include <cstdio>

#include "base/version.hpp"

#ifndef _WIN32
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tallymere {

namespace {

// The options of the desktop program and what --help says about them.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version{QStringList{"v", "version"}, "Displays version information."};
    Options() {
        parser.setApplicationDescription(
            "Tallymere: significance tests on counts and small samples (the desktop program).\n\n"
            "Settings: kf.ini beside the program when it is there and can be written (a\n"
            "portable copy); otherwise $XDG_CONFIG_HOME/tallymere/kf.ini\n"
            "(~/.config/tallymere/kf.ini), made on first start from the installed default.\n"
            "The About window shows which file is in use.");
        parser.addOption(version);
    }
};

// Prints the help or the version when asked for; the exit status then.
std::optional<int> answerHelpOrVersion(const Options& o, const QString& programPath) {
    if (o.parser.isSet(o.help)) {
        // The usage line names the program, not the path it was started by.
        QString text = o.parser.helpText();
        text.replace(programPath, "tallymere");
        text.replace("<executable_name>", "tallymere");  // before an application object exists
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (o.parser.isSet(o.version)) {
        std::printf("tallymere %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
        return 0;
    }
    return std::nullopt;
}

// Refuses the arguments o could not parse: the reason, the usage line and
// where to read more, on standard error; status 2, as command-line programs
// answer a wrong call.
int refuse(const Options& o) {
    std::fprintf(stderr,
                 "%s\nUsage: tallymere [options]\n"
                 "Try 'tallymere --help' for more information.\n",
                 qPrintable(o.parser.errorText()));
    return 2;
}

// The options that QApplication itself takes (see the QGuiApplication and
// QApplication documentation and the X11 platform's own), by whether a value
// follows. Qt reads "--name" as "-name", and some of them as "-name=value".
bool qtOptionWithValue(const QString& name) {
    static const QStringList names{"platform",
                                   "platformpluginpath",
                                   "platformtheme",
                                   "plugin",
                                   "qwindowgeometry",
                                   "qwindowicon",
                                   "qwindowtitle",
                                   "session",
                                   "display",
                                   "geometry",
                                   "title",
                                   "icon",
                                   "name",
                                   "visual",
                                   "ncols",
                                   "cmap",
                                   "style",
                                   "stylesheet",
                                   "qmljsdebugger",
                                   "dialogs",
                                   "fontengine"};
    return names.contains(name);
}

bool qtOptionAlone(const QString& name) {
    static const QStringList names{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
    return names.contains(name);
}

// The arguments without the options QApplication takes for itself.
QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i == 0 || !a.startsWith('-') || a == "-" || a == "--") {
            rest << a;
            continue;
        }
        QString name = a.mid(a.startsWith("--") ? 2 : 1);
        const bool valueAttached = name.contains('=');
        name = name.section('=', 0, 0);
        if (qtOptionWithValue(name)) {
            if (!valueAttached) ++i;  // its value follows
        } else if (!qtOptionAlone(name)) {
            rest << a;
        }
    }
    return rest;
}

}  // namespace

std::optional<int> answerHelpOrVersion(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.isEmpty()) return std::nullopt;
    Options o;
    // Qt's own options (-platform, -style…) are set aside here; anything
    // else unknown is refused before a display is needed.
    if (!o.parser.parse(withoutQtOptions(arguments))) return refuse(o);
    return answerHelpOrVersion(o, arguments.constFirst());
}

std::optional<int> answerCommandLine(const QApplication& app) {
    Options o;
    if (!o.parser.parse(app.arguments())) return refuse(o);
    return answerHelpOrVersion(o, app.arguments().constFirst());
}

#ifdef _WIN32

void closeWindowsOnTerminate() {}

#else

namespace {

// The signal handler only writes a byte here; the event loop reads it.
int signalSocket[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

}  // namespace

void closeWindowsOnTerminate() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0) return;
    auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSocket[0], &byte, 1);
        QApplication::closeAllWindows();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

#endif

}  // namespace tallymere
