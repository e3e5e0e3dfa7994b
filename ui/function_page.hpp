#pragma once
// The function pages of the main window: what a page needs from the main
// window, the page base classes and the drawn four-fold table of the edit
// pages.

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/decimals.hpp"
#include "ui/page_kit.hpp"

namespace tallymere::ui {

class ReportPane;

// What a page uses of the main window: the report pane and the decimal
// settings as they stand when a computation runs.
struct PageServices {
    ReportPane* pane = nullptr;  // the report pane jg1
    std::function<DecimalSettings()> decimals;  // the decimal settings, read when a computation runs
};

// A page of the main window's function notebooks. The main window creates it
// the first time its function is opened and calls openPage() every time.
class FunctionPage : public QWidget {
    Q_OBJECT
public:
    // name: the page's objectName (sgbPage0, kfhclPage1…).
    FunctionPage(const char* name, const PageServices& services, QWidget* parent);
    // What opening the page does besides showing it: by default the page
    // takes the focus; pages with editors focus their first one.
    virtual void openPage();

protected:
    ReportPane* pane() const { return services_.pane; }
    DecimalSettings decimals() const { return services_.decimals(); }

private:
    PageServices services_;
};

// Whether and when a page's clear-all empties the report pane.
enum class ClearPane { No, Before, After };

class FourFoldTable;

// A page of named edit boxes (the four-fold, Fisher, chi-square p and paired pages).
class InputPage : public FunctionPage {
    Q_OBJECT
public:
    using FunctionPage::FunctionPage;
    // An edit of the page by its name (sgbgsEdit1…).
    QLineEdit* edit(const std::string& name) const { return edits_.at(name); }
    // The edit that takes the focus when the page is opened.
    virtual QLineEdit* firstEdit() const = 0;
    // Focuses the first edit.
    void openPage() override;

protected:
    QLineEdit* addEdit(const std::string& name, bool readOnly, int width = 75);
    // The drawn four-fold table with its nine edits (see FourFoldTable).
    FourFoldTable* addFourFoldTable(const std::string& prefix, const QStringList& columns, const QStringList& rows,
                                    const QStringList& columnHints = {}, const QString& columnVariable = {},
                                    const QString& rowVariable = {});
    // The clear button of a page: empties every edit of the page (inputs and
    // derived values), focuses the first edit when asked, and clears the
    // report pane before or after that, or not at all.
    void clearAll(ClearPane pane, bool focusFirst);
    // With an input edit empty, shows the bare report (head and tail), puts
    // the focus on the first edit and returns true.
    bool emptyReportIfIncomplete(std::initializer_list<QLineEdit*> inputs);

private:
    std::map<std::string, QLineEdit*> edits_;
    std::vector<QLineEdit*> order_;  // in the order they were made
};

// The drawn four-fold table of the four-cell, Fisher and paired pages: nine
// edits named prefix1 … prefix9 in reading order, a, b, a+b / c, d, c+d /
// a+c, b+d, n; the four cells carry their small letters and the five totals
// are read-only. Column titles across the top and row titles down the left,
// each group optionally under a spanning variable title ("变量2", "变量1").
class FourFoldTable : public LinedTable {
public:
    // The four input cells.
    QLineEdit* a() const { return cells_[0]; }
    QLineEdit* b() const { return cells_[1]; }
    QLineEdit* c() const { return cells_[3]; }
    QLineEdit* d() const { return cells_[4]; }
    // Writes a+b, c+d, a+c, b+d and n, in that order, into the total cells.
    void showTotals(const std::array<long double, 5>& totals);

private:
    friend class InputPage;
    explicit FourFoldTable(QWidget* parent) : LinedTable(parent) {}
    std::array<QLineEdit*, 9> cells_{};
};

}  // namespace tallymere::ui
