#include "online/online_service.hpp"

#include <algorithm>


namespace tallymere::online {

namespace {

// The messages of the two commands.
const QString kNoServiceForUpdate = "不能连接服务器2";
const QString kUpdateQueryFailed = "不能连接服务器1";
const QString kUpToDate = "已是最新版本";
const QString kUpdateTitle = "检查更新";
const QString kNoServiceForHelp = "不能连接服务器";
const QString kNoHelp = "没有找到帮助文件";
const QString kNotWebAddress = "不是http或https网址，未打开。";
const QString kNoBrowser = "无法打开浏览器。";

}  // namespace

Tchecknet::Tchecknet(ConnectionSettings settings, ReachableFlag reachable)
    : settings_(std::move(settings)), reachable_(std::move(reachable)) {}

void Tchecknet::Execute() {
    const QueryResult r = executeQuery(settings_, kProbeQuery);
    if (r.ok && r.rowCount() > 0) reachable_->store(true);
}

OnlineService::OnlineService(std::filesystem::path settingsDir, Prompts prompts)
    : settingsDir_(std::move(settingsDir)), prompts_(std::move(prompts)) {}

OnlineService::~OnlineService() { abandonProbes(); }

void OnlineService::inform(const QString& text) const { prompts_.inform(text); }

void OnlineService::startProbe(const ConnectionSettings& settings, const ReachableFlag& reachable) {
    std::erase_if(probes_, [](const QPointer<Tchecknet>& p) { return p.isNull(); });
    auto* probe = new Tchecknet(settings, reachable);
    QObject::connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    latest_ = probe;
    probes_.push_back(probe);
    probe->start();
}

bool OnlineService::getifnet(const ConnectionSettings& settings) {
    // One flag per test: probes of an earlier test cannot answer for this one.
    const ReachableFlag reachable = std::make_shared<std::atomic<bool>>(false);
    startProbe(settings, reachable);
    QThread::msleep(200);
    if (reachable->load()) return true;
    QThread::msleep(500);
    startProbe(settings, reachable);
    if (reachable->load()) return true;
    QThread::msleep(500);
    startProbe(settings, reachable);
    if (reachable->load()) return true;
    QThread::msleep(500);
    return reachable->load();
}

bool OnlineService::CheckThreadFreed() const { return latest_.isNull() || latest_->isFinished(); }

void OnlineService::abandonProbes() {
    for (const QPointer<Tchecknet>& probe : probes_) {
        // quit() ends the event loop the probe's request waits in; the
        // request is then aborted and the thread ends and frees itself.
        if (probe && !probe->isFinished()) probe->quit();
    }
}

namespace {

// Says that a command waits for the service, and that the wait is over when
// it ends, also when it ends by an exception.
class WaitingFor {
public:
    explicit WaitingFor(const Prompts& prompts) : waiting_(prompts.waiting) {
        if (waiting_) waiting_(true);
    }
    ~WaitingFor() {
        if (waiting_) waiting_(false);
    }
    WaitingFor(const WaitingFor&) = delete;
    WaitingFor& operator=(const WaitingFor&) = delete;

private:
    const std::function<void(bool)>& waiting_;
};

}  // namespace

std::optional<QueryResult> OnlineService::ask(const ConnectionSettings& settings, const QString& query) {
    const WaitingFor wait(prompts_);
    if (!getifnet(settings)) return std::nullopt;
    return remoteQuery(settings, query);
}

void OnlineService::jcgxpro() {
    const ConnectionSettings settings = loadConnectionSettings(settingsDir_);
    const std::optional<QueryResult> answer = ask(settings, kUpdateQuery);
    if (!answer) {
        inform(kNoServiceForUpdate);
        return;
    }
    const QueryResult& r = *answer;
    const std::optional<QString> version = r.value(0, "version");
    const std::optional<QString> link = r.value(0, "link");
    const std::optional<QString> message = r.value(0, "message");
    if (!r.ok || (r.rowCount() > 0 && !(version && link && message))) {
        inform(kUpdateQueryFailed);
        return;
    }
    if (r.rowCount() == 0) {
        inform(kUpToDate);
        return;
    }
    // Only the first row is offered; the query asks for no order.
    if (prompts_.confirm(kUpdateTitle, "有最新版本" + *version + "，(" + *message + ")，是否下载？")) openurl(*link);
}

void OnlineService::bzhExecute() {
    const ConnectionSettings settings = loadConnectionSettings(settingsDir_);
    const std::optional<QueryResult> answer = ask(settings, kHelpQuery);
    if (!answer) {
        inform(kNoServiceForHelp);
        return;
    }
    const QueryResult& r = *answer;
    const std::optional<QString> help = r.value(0, "help");
    if (!r.ok || !help || help->trimmed().isEmpty()) {
        inform(kNoHelp);
        return;
    }
    openurl(*help);
}

bool OnlineService::openurl(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        inform(kNotWebAddress);
        return false;
    }
    if (!prompts_.openBrowser(url)) {
        // The user can still open the address by hand.
        inform(kNoBrowser + "请在浏览器中打开以下地址：\n" + url.toString());
        return false;
    }
    return true;
}

}  // namespace tallymere::online
