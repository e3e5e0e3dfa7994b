#pragma once
// The pages that take a four-fold table (four cells, counts, rates), the
// Fisher page and the chi-square p page.

#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "ui/page_kit.hpp"

class QAction;
class QLineEdit;
class QToolButton;

namespace tallymere::ui {

// Common ground of the five pages: named edits and the services they use.
class InputPage : public QWidget {
    Q_OBJECT
public:
    InputPage(const char* name, const PageServices& services, QWidget* parent);
    QLineEdit* edit(const std::string& name) const { return edits_.at(name); }
    // The edit that takes the focus when the page is opened.
    virtual QLineEdit* firstEdit() const = 0;

protected:
    QLineEdit* addEdit(const std::string& name, bool readOnly, int width = 75);
    QAction* addComputeAction(const char* name, const QString& hint, std::function<void()> slot);
    DecimalSettings decimals() const { return services_.decimals(); }
    // With an input edit empty, shows the bare report (head and tail), puts
    // the focus on the first edit and returns true.
    bool emptyReportIfIncomplete(std::initializer_list<QLineEdit*> inputs);
    ReportPane* pane() const { return services_.pane; }

private:
    PageServices services_;
    std::map<std::string, QLineEdit*> edits_;
};

// Four cells a b / c d with their totals.
class FourCellPage : public InputPage {
    Q_OBJECT
public:
    FourCellPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("sgbgsEdit1"); }
    void jssgbgsExecute();
    void qcsgbgsbutton1Click();
};

// Sample sizes with occurrence counts.
class CountPage : public InputPage {
    Q_OBJECT
public:
    CountPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("fssgsEdit1"); }
    void jsfssgsExecute();
    void qcfssgsbutton1Click();
};

// Sample sizes with occurrence rates in percent.
class RatePage : public InputPage {
    Q_OBJECT
public:
    RatePage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("fslgsEdit1"); }
    void jsfslgsExecute();
    void qcfslgsbutton1Click();
};

// Fisher's exact test on its own.
class FisherPage : public InputPage {
    Q_OBJECT
public:
    FisherPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("fisherEdit1"); }
    void jszjglExecute();
    void qcfisherbutton1Click();
};

// The p-value of a chi-square value and its degrees of freedom.
class ChiSquarePPage : public InputPage {
    Q_OBJECT
public:
    ChiSquarePPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("kfpzEdit1"); }
    void jskfpzExecute();
    void kfpzButton2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tallymere::ui
