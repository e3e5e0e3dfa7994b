#pragma once
// The sample data sheet page jyPage1 of the t tests (page code "7") and the
// F test ("8"): a tool bar band with the three t test modes or the F test
// caption, a title band with the test value, the column pickers and the
// compute and clear buttons, and the sheet SGrid3 below. The sheet and its
// data are shared by both tests and by all modes.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "stats/text_grid.hpp"

#include "ui/function_page.hpp"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace tallymere::ui {

class SampleSheetGrid;
class SheetDocument;

class SampleSheetPage : public FunctionPage {
    Q_OBJECT
public:
    SampleSheetPage(const PageServices& services, QWidget* parent);

    // The sheet SGrid3.
    SampleSheetGrid* sheet() const { return sheet_; }
    // The t test mode: 1 one-sample, 2 independent, 3 paired; 0 before the
    // t test page was first entered.
    int tjyMode() const { return tjyMode_; }
    // Gives the sheet the focus.
    void openPage() override;

    // Entering the t test page: both t pickers list C1…Ck (C1 and C2
    // chosen), then the one-sample mode is chosen.
    void tjyExecute();
    // Entering the F test page: its tool bar caption and title page, an empty
    // report pane, both F pickers refilled (C1 and C2 chosen), the sheet
    // focused on C1, data row 1. The t test mode stays.
    void fjyExecute();
    // The three t test modes: the mode, the t tool bar and title page, the
    // mode's marker image, the title page's layout, and the sheet focused
    // on C1, data row 1. Only the one-sample mode clears the report pane.
    void dybtjyExecute();
    void dlybtjyExecute();
    void pdybtjyExecute();
    // Compute: the t test of the current mode on the chosen columns.
    void jstjyExecute();
    // Compute: the F test of the two chosen columns.
    void jsfjyExecute();
    // "清除": empties every cell of the sheet and clears the report pane.
    void qcgrid3Execute();

    // ---- further tests on the sheet (the rank tests) ----
    // Adds a test's tool bar page and title page to the bands; their index.
    int addTestBands(QWidget* toolPage, QWidget* titlePage);
    // Shows this page with a test's bands, an empty report pane, and the
    // sheet focused on C1, data row 1.
    void enterTestBands(int index);
    // The sheet's sample columns as the pickers list them: C1…Ck.
    QStringList columnNames() const;
    // A computation on the sheet's cells with the decimal settings: a value
    // still being typed counts, the report pane is cleared, and the report
    // made is shown; errors go to the message seam.
    void computeOnSheet(const std::function<std::string(const TextGrid&, const DecimalSettings&)>& work);
    // For a computation that runs off the window's thread: the sheet's cells
    // with a value still being typed taken in, the decimal settings as they
    // stand, and the report shown when it ends.
    const TextGrid& committedCells();
    DecimalSettings sheetDecimals() const { return decimals(); }
    void showReport(const std::string& report);

    // ---- data files: the sheet's document (sheet_document.hpp) ----
    SheetDocument* document() const { return document_; }
    const QString& dataFile() const;
    bool isModified() const;
    void openData();
    bool openDataAsking(const QString& file);
    bool openDataFile(const QString& file);
    bool saveData();
    bool saveDataAs();
    bool saveDataFile(const QString& file, char separator);
    bool maySetAsideChanges();
    // This copy's recovery file (recovery_file.hpp); empty when none can be held.
    static QString recoveryFile();
    // Writes the recovery file now (its timer's work).
    void writeRecovery();
    // Takes the recovery file's sheet as unsaved changes; true when restored.
    bool restoreRecovery();
    // At a normal exit: removes the recovery file and gives up its lock.
    void removeRecovery();

signals:
    // The data file or its unsaved state changed (for the status line).
    void dataFileChanged(const QString& file, bool modified);
    // A file was opened or saved (for the recent files).
    void dataFileUsed(const QString& file);

private:
    void buildToolBand();
    void buildTitleBand();
    void chooseMode(int mode);
    void refillPickers(QComboBox* first, QComboBox* second);
    // Renews the picker items of these sheet columns from their names.
    void relabelPickers(int firstColumn, int lastColumn);
    // Shows this page in mainNotebook1 (page 1).
    void showOnMainNotebook();
    void focusFirstDataCell();

    int tjyMode_ = 0;
    SampleSheetGrid* sheet_;
    SheetDocument* document_ = nullptr;
    QStackedWidget* toolbarBook_ = nullptr;  // gridtoolbarNotebook1
    QStackedWidget* titleBook_ = nullptr;  // gridtitleNotebook1
    QAction* modes_[3] = {};  // dybtjy, dlybtjy, pdybtjy
    QAction* jstjy_ = nullptr;
    QAction* jsfjy_ = nullptr;
    QAction* qcgrid3_ = nullptr;
    QLabel* tjyLabel1_ = nullptr;
    QLineEdit* tjyEdit1_ = nullptr;
    QLabel* tjyLabel2_ = nullptr;
    QComboBox* tjyComboBox1_ = nullptr;
    QLabel* tjyLabel3_ = nullptr;
    QComboBox* tjyComboBox2_ = nullptr;
    QToolButton* jstjyButton1_ = nullptr;
    QToolButton* qctjyButton1_ = nullptr;
    QComboBox* fjyComboBox1_ = nullptr;
    QComboBox* fjyComboBox2_ = nullptr;
};

}  // namespace tallymere::ui
