#pragma once
// The contingency grid pages: row-by-column (three formats), paired
// four-fold (McNemar) and multi-category paired (McNemar-Bowker).

#include <QWidget>

#include "ui/fourfold_pages.hpp"
#include "ui/page_kit.hpp"

class QLineEdit;
class QRadioButton;
class QToolButton;

namespace tallymere::ui {

class StringGrid;

// Up and down arrows tied to an edit: a click reads the edit's number, steps
// it within [min, max], writes it back and then reports the click.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(const char* name, QLineEdit* edit, int min, int max, int position, QWidget* parent);
    int position() const { return position_; }
    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

signals:
    void clicked();

private:
    void step(int delta);
    QLineEdit* edit_;
    int min_, max_, position_;
};

// "独立样本行乘列资料卡方检验": the grid SGrid1 in one of three formats.
class RxcPage : public QWidget {
    Q_OBJECT
public:
    RxcPage(const PageServices& services, QWidget* parent);
    StringGrid* grid() const { return grid_; }
    // What opening the page does to the grid: renumber rows, relabel columns
    // in the table format ("合计" stays), header column 50 pixels wide.
    void openPage();

    void jshclExecute();
    void UpDown1Click();
    void UpDown2Click();
    void hclRadioButton1Click();
    void hclRadioButton2Click();
    void hclRadioButton3Click();
    void qchclbutton1Click();

private:
    int checkedFormat() const;
    void switchToTwoColumns(int format);
    void setFormatHeaders(int format);
    PageServices services_;
    StringGrid* grid_;
    QLineEdit* rows_;
    QLineEdit* cols_;
    UpDown* rowSpin_;
    UpDown* colSpin_;
    QRadioButton* format_[3];
};

// "配对资料卡方检验": the paired four-fold table of nine edit boxes.
class PairedPage : public InputPage {
    Q_OBJECT
public:
    PairedPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("pdzlEdit1"); }
    void jspdzlExecute();
    void qcpdzlbutton1Click();
};

// "多分类配对资料卡方检验": the square grid SGrid2 of k categories.
class RxrPage : public QWidget {
    Q_OBJECT
public:
    RxrPage(const PageServices& services, QWidget* parent);
    StringGrid* grid() const { return grid_; }
    // Relabels row and column headers "变量"+i ("合计" stays).
    void openPage();

    void jsrrpdzlExecute();
    void rrUpDown1Click();
    void qcrrButton1Click();

private:
    PageServices services_;
    StringGrid* grid_;
    QLineEdit* categories_;
    UpDown* spin_;
};

}  // namespace tallymere::ui
