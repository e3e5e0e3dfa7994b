/*
 * Builds pages of edit boxes and the three by three table that some of them show.
 * InputPage::addEdit records each box under its name for lookup and in creation order for
 * clearing. addFourFoldTable makes its nine boxes through addEdit, so clearAll empties the table
 * along with the rest of the page. The table keeps its own pointers to the same boxes, through
 * which showTotals writes the totals. Reports reach the user through the pane supplied in
 * PageServices.
 */
#include "ui/function_page.hpp"

#include <QGridLayout>

#include "report/document.hpp"
#include "ui/report_pane.hpp"

namespace tallymere::ui {

FunctionPage::FunctionPage(const char* name, const PageServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(name);
}

void FunctionPage::openPage() { setFocus(); }

void InputPage::openPage() { firstEdit()->setFocus(); }

// A name used twice leaves both boxes in order_, so both are still cleared, but edit() then finds
// only the later one.
QLineEdit* InputPage::addEdit(const std::string& name, bool readOnly, int width) {
    QLineEdit* e = makeCellEdit(this, name.c_str(), readOnly, width);
    edits_[name] = e;
    order_.push_back(e);
    return e;
}

void InputPage::clearAll(ClearPane clearPane, bool focusFirst) {
    if (clearPane == ClearPane::Before) pane()->clearjg();
    for (QLineEdit* e : order_) e->clear();
    if (focusFirst) firstEdit()->setFocus();
    if (clearPane == ClearPane::After) pane()->clearjg();
}

// Only a truly empty box counts as missing; one holding a space passes. On true the pane has
// already been overwritten, and the focus goes to firstEdit(), not to the box that was empty.
bool InputPage::emptyReportIfIncomplete(std::initializer_list<QLineEdit*> inputs) {
    for (const QLineEdit* e : inputs)
        if (e->text().isEmpty()) {
            pane()->setjg(report::emptyReport());
            firstEdit()->setFocus();
            return true;
        }
    return false;
}

FourFoldTable* InputPage::addFourFoldTable(const std::string& prefix, const QStringList& columns,
                                           const QStringList& rows, const QStringList& columnHints,
                                           const QString& columnVariable, const QString& rowVariable) {
    auto* table = new FourFoldTable(this);
    QGridLayout* g = table->grid();
    // The spanning variable titles take a row above and a column left of the table.
    const int top = columnVariable.isEmpty() ? 0 : 1;
    // With both titles top and left are 1: column titles fill row 1, columns 2 to 4, row titles
    // fill column 1, rows 2 to 4, and the first cell sits at row 2, column 2. With neither,
    // everything moves up and left by one.
    const int left = rowVariable.isEmpty() ? 0 : 1;
    if (top) g->addWidget(table->header(columnVariable), 0, left + 1, 1, 3);
    if (left) g->addWidget(table->header(rowVariable), top + 1, 0, 3, 1);
    if (!top && !left) g->addWidget(table->header(QString()), 0, 0);  // the lined corner
    for (int i = 0; i < 3; ++i) {
        // value() yields an empty string past the end of a list, so short lists and omitted hints
        // are allowed.
        g->addWidget(table->header(columns.value(i), columnHints.value(i)), top, left + 1 + i);
        g->addWidget(table->header(rows.value(i)), top + 1 + i, left);
    }
    // An empty letter marks a total, which makes its box read-only. For k = 4 the letter is d, the
    // name ends in 5 and the cell is in the middle row and column.
    const QString letters[9] = {"a", "b", "", "c", "d", "", "", "", ""};
    for (int k = 0; k < 9; ++k) {
        const bool total = letters[k].isEmpty();
        QLineEdit* e = addEdit(prefix + std::to_string(k + 1), total);
        table->cells_[static_cast<std::size_t>(k)] = e;
        g->addWidget(table->namedCell(e, letters[k]), top + 1 + k / 3, left + 1 + k % 3);
    }
    return table;
}

void FourFoldTable::showTotals(const std::array<long double, 5>& totals) {
    // For a=10, b=20, c=30, d=40 the caller passes 30, 70, 40, 60, 100, which land in cells 2, 5,
    // 6, 7 and 8.
    const std::size_t at[5] = {2, 5, 6, 7, 8};  // a+b, c+d, a+c, b+d, n
    for (std::size_t i = 0; i < 5; ++i) setNumber(cells_[at[i]], totals[i]);
}

}  // namespace tallymere::ui
