/*
 * Runs the two online commands as a chain of callbacks on the caller's event loop. A command reads
 * the settings, and ask marks the service busy, lets getifnet poll a flag that probe threads set,
 * and sends the real query only once the flag is up. Both outcomes pass through finish, which ends
 * the wait before the command's own handler shows a message or opens the browser. The counter
 * command_ ties the steps together: a step carries the number it was started under and does
 * nothing once cancel has moved the counter on.
 */
#include "online/online_service.hpp"

#include <QTimer>
#include <algorithm>
#include <array>

namespace tallymere::online {

namespace {

// The messages of the two commands.
const QString kNoServiceForUpdate = "不能连接服务器2";
const QString kUpdateQueryFailed = "不能连接服务器1";
const QString kUpToDate = "已是最新版本";
const QString kUpdateTitle = "检查更新";
const QString kNoServiceForHelp = "不能连接服务器";
const QString kNoHelp = "没有找到帮助文件";
const QString kUnreadable = "服务器的回答无法识别";
const QString kNotWebAddress = "不是http或https网址，未打开。";
const QString kNoBrowser = "无法打开浏览器。请在浏览器中打开以下地址：\n";

// The reachability test's checks, in ms from its start; a probe is started
// at the start and right before the second and third checks.
constexpr std::array<int, 4> kChecksMs = {200, 700, 1200, 1700};

}  // namespace

QString shownText(const QString& text) {
    qsizetype end = std::min<qsizetype>(text.size(), kMaxShownChars);
    // The line break that ends the last line shown.
    qsizetype lineEnd = -1;
    // Looks for the line break that ends the last line allowed. With 30 lines of ten characters
    // the breaks lie at 10, 21 and so on, the twentieth at 219, so the text is cut there and not
    // at 500. With fewer breaks lineEnd is -1 and only the character limit counts.
    for (int line = 0; line < kMaxShownLines && lineEnd < end; ++line) {
        lineEnd = text.indexOf('\n', lineEnd + 1);
        if (lineEnd < 0) break;
    }
    if (lineEnd >= 0) end = std::min(end, lineEnd);
    // When nothing but blanks would be cut off, the text is returned whole, so a trailing line
    // break earns no "…".
    if (QStringView(text).sliced(end).trimmed().isEmpty()) return text;
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;  // never half a character
    return text.left(end) + "…";
}

Tchecknet::Tchecknet(ConnectionSettings settings, ReachableFlag reachable)
    : settings_(std::move(settings)), reachable_(std::move(reachable)) {}

void Tchecknet::Execute() {
    const QueryResult r = executeQuery(settings_, kProbeQuery);
    if (r.ok && r.rowCount() > 0) reachable_->store(true);
}

OnlineService::OnlineService(std::filesystem::path settingsDir, Prompts prompts)
    : settingsDir_(std::move(settingsDir)), prompts_(std::move(prompts)) {}

OnlineService::~OnlineService() {
    ++command_;
    query_.reset();
    abandonProbes();
}

void OnlineService::inform(const QString& text) const { prompts_.inform(text); }

QString OnlineService::noAnswerText(const ConnectionSettings& settings) {
    // Dividing by 1000.0 keeps the fraction: 1500 ms reads as 1.5, 5000 ms as 5.
    return "服务器在" + QString::number(settings.timeout_ms / 1000.0) + "秒内没有回答";
}

void OnlineService::startProbe(const ConnectionSettings& settings, const ReachableFlag& reachable) {
    // A QPointer turns null when its probe has deleted itself, so the list sheds ended probes here
    // before it grows.
    std::erase_if(probes_, [](const QPointer<Tchecknet>& p) { return p.isNull(); });
    auto* probe = new Tchecknet(settings, reachable);
    QObject::connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    latest_ = probe;
    probes_.push_back(probe);
    probe->start();
}

void OnlineService::getifnet(const ConnectionSettings& settings, std::function<void(bool)> reached) {
    // One flag per test: probes of an earlier test cannot answer for this one.
    const ReachableFlag reachable = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer started;
    started.start();
    startProbe(settings, reachable);
    // Shared, so the steps pass on one callback without copying it and all it captured each time.
    const auto done = std::make_shared<std::function<void(bool)>>(std::move(reached));
    QTimer::singleShot(kChecksMs[0], &steps_, [=, this, command = command_] {
        reachabilityStep(0, settings, reachable, started, command, done);
    });
}

void OnlineService::reachabilityStep(int step, const ConnectionSettings& settings, const ReachableFlag& reachable,
                                     const QElapsedTimer& started, quint64 command,
                                     const std::shared_ptr<std::function<void(bool)>>& reached) {
    // This comes first, so a cancelled test starts no further probe and never calls reached.
    if (command != command_) return;  // cancelled
    if (step == 1 || step == 2) startProbe(settings, reachable);
    const bool last = step + 1 == static_cast<int>(kChecksMs.size());
    if (reachable->load() || last) {
        (*reached)(reachable->load());
        return;
    }
    // The wait is counted from the start of the test, so delays do not add up. If the 200 ms check
    // runs at 350, the next wait is 350 ms and the second check still falls at 700; a check
    // already overdue runs with no wait.
    const qint64 wait = std::max<qint64>(0, kChecksMs[step + 1] - started.elapsed());
    QTimer::singleShot(static_cast<int>(wait), &steps_,
                       [=, this] { reachabilityStep(step + 1, settings, reachable, started, command, reached); });
}

bool OnlineService::CheckThreadFreed() const { return latest_.isNull() || latest_->isFinished(); }

void OnlineService::abandonProbes() {
    for (const QPointer<Tchecknet>& probe : probes_) {
        // quit() ends the event loop the probe's request waits in; the
        // request is then aborted and the thread ends and frees itself.
        if (probe && !probe->isFinished()) probe->quit();
    }
}

void OnlineService::cancel() {
    if (!busy_) return;
    // Moved on before the query is stopped, so an answer arriving from here on no longer matches
    // and is dropped.
    ++command_;
    if (query_) query_->stop();
    abandonProbes();
    busy_ = false;
    if (prompts_.waiting) prompts_.waiting(false);
}

void OnlineService::ask(const ConnectionSettings& settings, const QString& query, Answered answered) {
    busy_ = true;
    if (prompts_.waiting) prompts_.waiting(true);
    // The number must be raised before getifnet, which captures command_ for its steps; raised
    // afterwards, it would make them all look cancelled.
    const quint64 command = ++command_;
    getifnet(settings, [=, this](bool reached) {
        if (!reached) {
            finish(answered, std::nullopt);
            return;
        }
        // The query object stays in query_ after its answer, until the next command's query
        // replaces it or the service is destroyed.
        query_ = std::make_unique<AsyncQuery>(settings, query, [=, this](const QueryResult& r) {
            if (command == command_) finish(answered, r);
        });
    });
}

void OnlineService::finish(const Answered& answered, const std::optional<QueryResult>& answer) {
    // Cleared before the callbacks, so both already find the service idle.
    busy_ = false;
    if (prompts_.waiting) prompts_.waiting(false);
    answered(answer);
}

void OnlineService::jcgxpro() {
    if (busy_) return;
    // Read before ask, so a missing kf.ini throws while busy_ is still false and no wait has been
    // announced.
    const ConnectionSettings settings = loadConnectionSettings(settingsDir_);
    ask(settings, kUpdateQuery, [this, settings](const std::optional<QueryResult>& answer) {
        if (!answer) {
            inform(kNoServiceForUpdate);
            return;
        }
        const QueryResult& r = *answer;
        const bool expected =
            r.columns.contains("version") && r.columns.contains("link") && r.columns.contains("message");
        if (r.failure == QueryFailure::NoAnswer) {
            inform(noAnswerText(settings));
        } else if (r.failure == QueryFailure::Unreadable || (r.ok && !expected)) {
            // A page of a captive portal, say: never "up to date".
            inform(kUnreadable);
        } else if (!r.ok) {
            inform(kUpdateQueryFailed);
        } else if (r.rowCount() == 0) {
            // An empty result counts as up to date only here, after failures and answers without
            // the three columns have been sorted out. The branch below relies on the same order
            // when it dereferences the values of row 0.
            inform(kUpToDate);
        } else if (prompts_.confirm(kUpdateTitle, "有最新版本" + shownText(*r.value(0, "version")) + "，(" +
                                                      shownText(*r.value(0, "message")) + ")，是否下载？")) {
            // Only the first row is offered; the query asks for no order.
            openurl(*r.value(0, "link"));
        }
    });
}

void OnlineService::bzhExecute() {
    if (busy_) return;
    const ConnectionSettings settings = loadConnectionSettings(settingsDir_);
    ask(settings, kHelpQuery, [this, settings](const std::optional<QueryResult>& answer) {
        if (!answer) {
            inform(kNoServiceForHelp);
            return;
        }
        const QueryResult& r = *answer;
        const std::optional<QString> help = r.value(0, "help");
        if (r.failure == QueryFailure::NoAnswer) {
            inform(noAnswerText(settings));
        } else if (r.failure == QueryFailure::Unreadable || (r.ok && !r.columns.contains("help"))) {
            inform(kUnreadable);
        } else if (!r.ok || !help || help->trimmed().isEmpty()) {
            // Failed queries, a missing value and a blank help text share this message. The test
            // is the widest, so it comes after the two more specific ones.
            inform(kNoHelp);
        } else {
            openurl(*help);
        }
    });
}

bool OnlineService::openurl(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // The scheme must be written out: a bare host name parses without one and is refused.
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        inform(kNotWebAddress);
        return false;
    }
    if (!prompts_.openBrowser(url)) {
        // The user can still open the address by hand.
        inform(kNoBrowser + shownText(url.toString()));
        return false;
    }
    return true;
}

}  // namespace tallymere::online
