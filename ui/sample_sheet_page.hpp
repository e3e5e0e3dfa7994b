#pragma once
// The sample data sheet page jyPage1 of the t tests (page code "7") and the
// F test ("8"): a tool bar band with the three t test modes or the F test
// caption, a title band with the test value, the column pickers and the
// compute and clear buttons, and the sheet SGrid3 below. The sheet and its
// data are shared by both tests and by all modes.

#include <QString>

#include "ui/function_page.hpp"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace tallymere::ui {

class SampleSheetGrid;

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

    // ---- data files ----
    // The file the sheet was last opened from or saved to; empty for none.
    const QString& dataFile() const { return dataFile_; }
    // Whether the sheet holds changes that no file has.
    bool isModified() const { return modified_; }
    // "打开数据…": unsaved changes first (maySetAsideChanges), then the open
    // dialog, then the file.
    void openData();
    // Opens a file after asking about unsaved changes (a dropped file, a
    // recent one). True when opened.
    bool openDataAsking(const QString& file);
    // Opens a file: the sheet is replaced only once the whole file has been
    // read and found within the limits; otherwise a message says why and
    // the sheet stays as it was. True when opened.
    bool openDataFile(const QString& file);
    // "保存数据": to the file the sheet came from, in its form; without one,
    // as "数据另存为…". True when saved.
    bool saveData();
    // "数据另存为…": asks for the file and its type (CSV with commas or
    // semicolons, TSV, .xlsx). True when saved.
    bool saveDataAs();
    // Writes the sheet to file (the kind by its suffix; separator for CSV),
    // replacing an old file only when the new one is complete; a failure
    // says why and keeps the old file. True when saved.
    bool saveDataFile(const QString& file, char separator);
    // Before the sheet is replaced or the program ends: with unsaved changes,
    // asks 保存/不保存/取消. False when the user cancelled or the save failed.
    bool maySetAsideChanges();

    // The recovery file in the user's data folder: written at most every 30
    // seconds while the sheet holds unsaved changes, removed when they are
    // saved or the program ends normally. Each running copy of the program
    // has a recovery file of its own, held by a lock file beside it for as
    // long as the copy runs: a second copy never takes the first one's. The
    // first call chooses it: a recovery file left by a copy that is no
    // longer running (its lock is taken over), else a free one. Empty when
    // none can be held (the folder cannot be written).
    static QString recoveryFile();
    // Writes the recovery file now (the timer's work).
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
    void markModified();
    // Removes the recovery file; its lock stays held.
    void dropRecoveryFile();
    void setDataFile(const QString& file, char separator);
    void buildTitleBand();
    void chooseMode(int mode);
    void refillPickers(QComboBox* first, QComboBox* second);
    // Renews the picker items of these sheet columns from their names.
    void relabelPickers(int firstColumn, int lastColumn);
    // Shows this page in mainNotebook1 (page 1).
    void showOnMainNotebook();
    void focusFirstDataCell();

    int tjyMode_ = 0;
    QString dataFile_;
    char separator_ = ',';
    bool modified_ = false;
    QTimer* recoveryTimer_ = nullptr;
    SampleSheetGrid* sheet_;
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
