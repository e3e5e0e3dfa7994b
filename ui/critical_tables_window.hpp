#pragma once
// The critical value tables window (TForm4): the chi-square, t and F tables
// to read beside a textbook. Each opening makes a new window showing one
// table page; the tables are read-only.

#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include "stats/critical_tables.hpp"

class QShowEvent;

namespace tallymere::ui {

class FrozenHeaders;
class TextGridModel;

// A browsable table: one fixed column and its fixed rows kept in place,
// fixed cells white, the current row highlighted, one current cell and no
// editing. The header cells of the current cell's column and row take the
// inactive-caption colour, so the headers show a cross-hair.
class CriticalTableView : public QTableView {
    Q_OBJECT
public:
    // columnWidth: the width of every column; firstColumnWidth, when above
    // 0, that of the fixed column.
    CriticalTableView(const char* name, const CriticalTable& table, int columnWidth, int firstColumnWidth,
                      QWidget* parent);

    // The model the view shows (the table's cells as a text grid).
    TextGridModel* gridModel() const { return model_; }
    // The wheel moves the current cell a row up or down instead of scrolling
    // the grid (the F tables).
    void setWheelMovesCursor(bool on) { wheelMovesCursor_ = on; }

    // The colour of the cross-hair in the headers.

protected:
    // The grids' KeyDown (tzbStringGrid1KeyDown and its like): Ctrl+C
    // empties the clipboard; with Ctrl alone the current cell's text follows
    // as block text.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    TextGridModel* model_;
    FrozenHeaders* frozen_ = nullptr;
    bool wheelMovesCursor_ = false;
};

// The cells of a table (kfzbStringGrid1DrawCell, tzbStringGrid1DrawCell,
// fzbStringGrid1DrawCell and fzbStringGrid2DrawCell alike): the background
// filled, the text drawn anew at top + 2, centred in rows 0 and 1 and in
// column 0, right-aligned elsewhere and red when it reads as a negative
// number.
class CriticalTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Which table a tables window shows: the index of its page.
enum class CriticalTablePage { ChiSquare = 0, T = 1, F = 2, RankT = 3 };

class CriticalTablesWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its page's size (930, 710, 1024 or 710 × 768), centred on the
    // desktop, showing the page.
    CriticalTablesWindow(CriticalTablePage page, QWidget* parent);

protected:
    // FormShow: the caption.
    void showEvent(QShowEvent* event) override;
};

}  // namespace tallymere::ui
