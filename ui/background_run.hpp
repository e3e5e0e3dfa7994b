#pragma once
// Computations that take seconds (the exact or simulated p of a large
// table) run off the window's thread, so that the window stays responsive.
// A page has one runner: a new run asks the one still going to stop and
// drops its result, and so does hiding or closing the page, so a result is
// only ever shown for the data and the page it was computed from.

#include <QFutureWatcher>
#include <QObject>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <string>

#include "stats/text_grid.hpp"

class QProgressDialog;
class QWidget;

namespace tallymere::ui {

class StringGrid;

// The window-modal dialog of a run that takes seconds: label, a bar from 0
// to maximum (0: a bar that moves to and fro) and 取消, shown only once the
// run has lasted delayMs. It closes when it is deleted.
QProgressDialog* newProgressDialog(QWidget* window, const QString& label, const QString& objectName, int delayMs,
                                   int maximum);

// The window's background runs come one at a time, so they share the heap
// of the window's thread instead of each worker growing a heap of its own
// (the C library grows a worker's heap by a system call for every page,
// which made opening a large file on a worker slower than on the window's
// thread). Called first thing in main, before any thread starts.
void shareOneHeap();

class BackgroundRun : public QObject {
    Q_OBJECT
public:
    // What a run hands back to the window's thread: the step that shows its
    // result there (empty when there is nothing to show).
    using Finish = std::function<void()>;
    // The work of a run, on a worker thread; it sees only its own data and
    // should end soon after `stop` is requested.
    using Work = std::function<Finish(std::stop_token stop)>;

    // The runner of a page, made the first time it is asked for (a child of
    // the page, ended with it).
    static BackgroundRun* of(QWidget* page);
    ~BackgroundRun() override;

    // Runs work on a worker thread and its Finish on the window's thread,
    // unless another run has started, or the page was hidden, in between.
    // The page shows the busy cursor meanwhile.
    void start(Work work);
    // Asks the current run to stop and drops its result.
    void stop();
    // Whether a run is going whose result will be shown.
    bool running() const { return current_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BackgroundRun(QWidget* page);
    struct Run {
        std::stop_source stop;
        QFutureWatcher<Finish> watcher;
    };
    void finished(Run* run);
    void setBusy(bool busy);

    QWidget* page_;
    std::list<std::unique_ptr<Run>> runs_;  // started and not yet finished, stopped ones included
    Run* current_ = nullptr;
};

// The slow computation of a grid page: compute(grid, stop) runs on a copy of
// the page's grid off the window's thread, and returns the report. When it
// ends and the grid still holds what it held at the start, the copy (with
// what the computation wrote: totals, derived columns) takes the grid's
// place, the grid is redrawn and show(report) runs; an error is shown as any
// action's error is (after the copy has taken the grid's place, as a
// computation that stops early leaves what it wrote). When the user changed
// the grid meanwhile, the result is dropped: it belongs to other data.
void computeGridInBackground(QWidget* page, StringGrid* grid,
                             std::function<std::string(TextGrid& grid, std::stop_token stop)> compute,
                             std::function<void(const std::string& report)> show);

}  // namespace tallymere::ui
