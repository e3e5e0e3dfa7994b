#pragma once
// The batch calculation window (TForm6, "四格表形式数据批量计算"): up to one
// hundred four-fold tables typed or pasted into the input grid, two rows per
// table, computed in one run by one of three rules into blocks of three rows
// of the result grid. It builds no report and leaves the main window's
// report pane alone.

#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

#include "base/decimals.hpp"
#include "stats/batch.hpp"
#include "ui/string_grid.hpp"

class QLabel;
class QMenu;

namespace tallymere::ui {

// A grid of the batch window: the kit's grid with no fixed column, so that
// the kit's operations reach the group numbers and row labels, which can be
// selected but not typed into. It carries the window's commands for its own
// shortcut keys and menu instead of the kit's, keeps its title row in place
// while scrolling and draws its cells in the standard way.
class BatchGrid : public StringGrid {
    Q_OBJECT
public:
    // firstTypedColumn: the first column the user can type into; columns
    // before it (and every column when it is past the last) are read-only.
    BatchGrid(const char* name, TextGrid grid, int firstTypedColumn, QWidget* parent);

    // The menu of its context-menu key and right click (PopupMenu1, PopupMenu2).
    void setPopupMenu(QMenu* menu) { menu_ = menu; }
    // Enter: one column to the right, from the last column to the first
    // typed column of the next row; from the last cell nowhere.
    void advanceOnEnter();
    // Typing on a read-only cell does not jump to a cell beginning with the letters.
    void keyboardSearch(const QString& search) override;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int firstTypedColumn_;
    QMenu* menu_ = nullptr;
};

// The cells of a batch grid: group numbers, row labels and titles centred,
// values right-aligned, in the normal text colour; the title row in the
// button face colour. Enter in a cell editor keeps the text and moves on.
class BatchCellDelegate : public GridCellDelegate {
public:
    BatchCellDelegate(BatchGrid* grid, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class BatchWindow : public QWidget {
    Q_OBJECT
public:
    // decimals: the decimal settings as they stand, read when a run starts.
    BatchWindow(std::function<DecimalSettings()> decimals, QWidget* parent);

    // The input grid StringGrid1 and the result grid StringGrid2.
    BatchGrid* inputGrid() const { return StringGrid1_; }
    BatchGrid* resultGrid() const { return StringGrid2_; }
    // The text of the status line.
    QString statusText() const;

    // "计算四格表卡方", "计算配对资料卡方", "Fisher精确检验": a run with the
    // rule jssgbkf, jspdzlkf or jsqqglkf.
    void jsplsgbExecute() { run(BatchRule::ChiSquare); }
    void jsplpdzlExecute() { run(BatchRule::McNemar); }
    void jsplqqglExecute() { run(BatchRule::Fisher); }
    // "清空" of the input grid: empties the two value columns; group numbers
    // and row labels stay.
    void aclear1Execute();
    // "粘贴" of the input grid: lines of four numbers become one table each;
    // a paste that does not fit says how much of it was kept.
    void apaste1Execute();

protected:
    // FormShow: the caption, the group numbers and row labels of the input
    // grid, its current cell on 变量1 of the first table, and the focus.
    void showEvent(QShowEvent* event) override;

private:
    void createCommands();
    void run(BatchRule rule);

    std::function<DecimalSettings()> decimals_;
    BatchGrid* StringGrid1_;
    BatchGrid* StringGrid2_;
    QLabel* status_;
};

}  // namespace tallymere::ui
