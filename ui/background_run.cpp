/*
 * Runs long computations on worker threads and brings their results back to the page that asked.
 * Each page has one runner as its child, and only the latest run counts: a new start, or hiding
 * the page, asks the current one to stop and drops its result. A worker returns a closure, which
 * finished() calls on the runner's own thread, so widgets are touched there and not in the worker.
 * Grid computations work on a copy and write back only if the grid is unchanged.
 */
#include "ui/background_run.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "stats/rxc_exact.hpp"
#include "ui/messages.hpp"
#include "ui/string_grid.hpp"

namespace tallymere::ui {

namespace {

// of() finds a page's existing runner by this name; without it each call would create another.
constexpr const char* kRunnerName = "backgroundRun";

// Whether two grids have the same size and the same text in every cell.
bool sameCells(const TextGrid& a, const TextGrid& b) {
    // Comparing the sizes first keeps the loops inside both grids.
    if (a.RowCount() != b.RowCount() || a.ColCount() != b.ColCount()) return false;
    for (int row = 0; row < a.RowCount(); ++row)
        for (int col = 0; col < a.ColCount(); ++col)
            if (a.cell(col, row) != b.cell(col, row)) return false;
    return true;
}

}  // namespace

void shareOneHeap() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

QProgressDialog* newProgressDialog(QWidget* window, const QString& label, const QString& objectName, int delayMs,
                                   int maximum) {
    auto* progress = new QProgressDialog(label, "取消", 0, maximum, window);
    progress->setObjectName(objectName);
    progress->setWindowTitle(QApplication::applicationName());
    progress->setWindowModality(Qt::WindowModal);
    // Reaching the maximum neither hides nor resets the dialog; that is left to the caller.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(delayMs);
    progress->setValue(0);
    return progress;
}

BackgroundRun* BackgroundRun::of(QWidget* page) {
    // Only direct children are searched, so a runner belonging to a nested page is not taken for
    // this one.
    if (auto* runner = page->findChild<BackgroundRun*>(kRunnerName, Qt::FindDirectChildrenOnly)) return runner;
    return new BackgroundRun(page);
}

BackgroundRun::BackgroundRun(QWidget* page) : QObject(page), page_(page) {
    setObjectName(kRunnerName);
    page->installEventFilter(this);
}

BackgroundRun::~BackgroundRun() {
    // The worker threads use only their own data, but this object must
    // outlive their watchers: ask them all to stop and wait the short while
    // until they do.
    for (auto& run : runs_) run->stop.request_stop();
    // All runs were asked to stop before the first wait, so they wind down together. Disconnecting
    // keeps finished() from being called for a runner under destruction.
    for (auto& run : runs_) {
        run->watcher.disconnect();
        run->watcher.waitForFinished();
    }
}

void BackgroundRun::start(Work work) {
    stop();
    auto run = std::make_unique<Run>();
    Run* raw = run.get();
    // Connected before setFuture, so that even a run that ends at once is reported.
    connect(&raw->watcher, &QFutureWatcherBase::finished, this, [this, raw] { finished(raw); });
    raw->watcher.setFuture(
        QtConcurrent::run([work = std::move(work), token = raw->stop.get_token()] { return work(token); }));
    runs_.push_back(std::move(run));
    current_ = raw;
    setBusy(true);
}

void BackgroundRun::stop() {
    if (!current_) return;
    current_->stop.request_stop();
    // The run stays in runs_ until its watcher reports the end, because the thread may still be
    // working. finished() then sees that it is not current and ignores its result.
    current_ = nullptr;
    setBusy(false);
}

void BackgroundRun::finished(Run* run) {
    Finish finish;
    if (run == current_) {
        current_ = nullptr;
        setBusy(false);
        // The closure is taken out before the run is deleted and called last, when the runner is
        // idle again, so it may itself start a new run.
        finish = run->watcher.result();
    }
    runs_.remove_if([run](const std::unique_ptr<Run>& r) { return r.get() == run; });
    if (finish) finish();
}

bool BackgroundRun::eventFilter(QObject* watched, QEvent* event) {
    // A page that is hidden (another page opened, the window closed) no
    // longer shows where a result would go.
    if (watched == page_ && event->type() == QEvent::Hide) stop();
    return QObject::eventFilter(watched, event);
}

void BackgroundRun::setBusy(bool busy) {
    if (busy)
        page_->setCursor(Qt::BusyCursor);
    else
        page_->unsetCursor();
}

void computeGridInBackground(QWidget* page, StringGrid* grid,
                             std::function<std::string(TextGrid& grid, std::stop_token stop)> compute,
                             std::function<void(const std::string& report)> show) {
    // Copied before the worker starts: the worker computes on its own copy, and the closure uses
    // this one to detect edits.
    const TextGrid before = grid->grid();
    BackgroundRun::of(page)->start([=](std::stop_token stop) -> BackgroundRun::Finish {
        TextGrid copy = before;
        std::string report;
        std::exception_ptr error;
        try {
            report = compute(copy, stop);
        } catch (const RxcStopped&) {
            // An empty closure means there is nothing to show.
            return {};
        } catch (...) {
            // The exception is carried over and rethrown inside runGuarded, on the page's side.
            error = std::current_exception();
        }
        return [=] {
            // If a cell went from 12 to 13 during the run, the result belongs to the old data and
            // is dropped.
            if (!sameCells(grid->grid(), before)) return;  // other data now
            grid->grid() = copy;
            runGuarded(page, [&] {
                if (error) std::rethrow_exception(error);
                show(report);
            });
            grid->showGrid();
        };
    });
}

}  // namespace tallymere::ui
