/*
 * Sends messages, questions, file dialogs and the print dialog through one replaceable
 * MessageSink. The free functions forward to `current`, which starts as the sink that opens real
 * Qt dialogs and can be swapped with setMessageSink. The base class answers its optional questions
 * as if the user had cancelled, so a replacement sink need not handle them. runGuarded uses the
 * same route to turn exceptions thrown by a command into error boxes.
 */
#include "ui/messages.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <exception>

#include "config/ini_file.hpp"

namespace tallymere::ui {

namespace {

// The boxes show their text as plain text: a message may carry text from
// outside (a value typed in, an update notice from the service), and rich
// text would turn markup in it into formatting and clickable links.
int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

// The sink that opens real dialogs. Each call blocks in the dialog's own event loop until the user
// answers, so other events of the program are still handled meanwhile.
class BoxSink : public MessageSink {
public:
    void inform(QWidget* parent, const QString& text) override {
        showBox(parent, QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok);
    }
    void warn(QWidget* parent, const QString& text) override {
        showBox(parent, QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok);
    }
    // Escape or closing the box counts as No, so only an explicit Yes returns true.
    bool confirm(QWidget* parent, const QString& title, const QString& text) override {
        return showBox(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    SaveFileChoice askSaveFile(QWidget* parent, const QString& title, const QString& suggestedName,
                               const QStringList& filters) override {
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        // A name typed without a suffix gets the selected type's, before the
        // dialog asks whether to replace an existing file of that name.
        const auto suffixOf = [](const QString& filter) {
            // Takes the first pattern of the filter: "Excel (*.xlsx *.xls)" gives "xlsx". "*.*"
            // does not match, so that type adds no suffix.
            const QRegularExpressionMatch m = QRegularExpression(R"(\*\.(\w+))").match(filter);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        // The type of the suggested name is the one selected ("数据.xlsx": the workbook).
        const QString initial = filterForName(filters, suggestedName);
        if (!initial.isEmpty()) dialog.selectNameFilter(initial);
        // The filterSelected connection is made only afterwards, so the suffix for the initial
        // type has to be set here. When no type fits the suggested name, the first filter supplies
        // it; an empty filter list gives no suffix.
        dialog.setDefaultSuffix(suffixOf(initial.isEmpty() ? filters.value(0) : initial));
        QObject::connect(&dialog, &QFileDialog::filterSelected,
                         [&](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
        if (!suggestedName.isEmpty()) dialog.selectFile(suggestedName);
        // A cancelled dialog gives a default SaveFileChoice, the same answer as the base class.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return {dialog.selectedFiles().first(), dialog.selectedNameFilter()};
    }
    QString askOpenFile(QWidget* parent, const QString& title, const QString& folder,
                        const QStringList& filters) override {
        // Qt expects the filters in one string separated by ";;". Cancelling returns a null
        // string.
        return QFileDialog::getOpenFileName(parent, title, folder, filters.join(";;"));
    }
    // The buttons carry their own labels, so the answer is read by comparing clickedButton()
    // rather than from the result of exec(). Whatever is neither save nor discard counts as
    // Cancel, which keeps unsaved work.
    SaveChangesChoice askSaveChanges(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        QPushButton* save = box.addButton("保存(&S)", QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton("不保存(&N)", QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton("取消", QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save) return SaveChangesChoice::Save;
        if (box.clickedButton() == discard) return SaveChangesChoice::Discard;
        return SaveChangesChoice::Cancel;
    }
    OverwriteChoice askOverwrite(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        QPushButton* saveAs = box.addButton("另存为…", QMessageBox::AcceptRole);
        QPushButton* anyway = box.addButton("仍然保存", QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton("取消", QMessageBox::RejectRole);
        // Enter chooses saving under another name, so overwriting takes a deliberate click or key
        // choice.
        box.setDefaultButton(saveAs);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == saveAs) return OverwriteChoice::SaveAs;
        if (box.clickedButton() == anyway) return OverwriteChoice::SaveAnyway;
        return OverwriteChoice::Cancel;
    }
    bool askPrint(QWidget* parent, QPrinter& printer) override {
        // The dialog works on the caller's printer, so the choices the user accepts are in
        // `printer` when this returns true.
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

BoxSink boxes;
// Never null, because setMessageSink puts &boxes in place of a null pointer; the forwarding
// functions rely on this and do not check.
MessageSink* current = &boxes;

}  // namespace

// Returns the first filter that lists the name's suffix, or an empty string. "data.XLSX" gives
// "xlsx", which is found in "Excel (*.xlsx *.xls)" after its bracketed list is split at the
// spaces. Only the part after the last dot counts, so "a.tar.gz" looks for "*.gz". Patterns are
// compared as text, so "*.*" does not act as a wildcard.
QString filterForName(const QStringList& filters, const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix.isEmpty()) return {};
    for (const QString& filter : filters) {
        const QRegularExpressionMatch list = QRegularExpression(R"(\(([^)]*)\))").match(filter);
        if (list.hasMatch() &&
            list.captured(1).split(' ', Qt::SkipEmptyParts).contains("*." + suffix, Qt::CaseInsensitive))
            return filter;
    }
    return {};
}

// The defaults from here on let a sink override only the questions it cares about; callers see the
// rest as cancelled.
SaveFileChoice MessageSink::askSaveFile(QWidget*, const QString&, const QString&, const QStringList&) { return {}; }

QString MessageSink::askOpenFile(QWidget*, const QString&, const QString&, const QStringList&) { return {}; }

SaveChangesChoice MessageSink::askSaveChanges(QWidget*, const QString&) { return SaveChangesChoice::Cancel; }

OverwriteChoice MessageSink::askOverwrite(QWidget*, const QString&) { return OverwriteChoice::Cancel; }

// BoxSink does not override this, so real dialogs use it too. Only the printer names are asked
// for.
bool MessageSink::hasPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool MessageSink::askPrint(QWidget*, QPrinter&) { return false; }

void showMessage(QWidget* parent, const QString& text) { current->inform(parent, text); }

void showError(QWidget* parent, const QString& text) { current->warn(parent, text); }

bool confirmMessage(QWidget* parent, const QString& title, const QString& text) {
    return current->confirm(parent, title, text);
}

SaveFileChoice askSaveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                               const QStringList& filters) {
    return current->askSaveFile(parent, title, suggestedName, filters);
}

QString askOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QStringList& filters) {
    return current->askOpenFile(parent, title, folder, filters);
}

SaveChangesChoice askSaveChanges(QWidget* parent, const QString& text) { return current->askSaveChanges(parent, text); }

OverwriteChoice askOverwrite(QWidget* parent, const QString& text) { return current->askOverwrite(parent, text); }

bool printerAvailable() { return current->hasPrinter(); }

bool askPrint(QWidget* parent, QPrinter& printer) { return current->askPrint(parent, printer); }

// Installs a sink without taking ownership: it must stay alive until another is set. The returned
// pointer can be passed back later to restore the previous sink, the built-in one included; null
// also selects the built-in one.
MessageSink* setMessageSink(MessageSink* sink) {
    MessageSink* previous = current;
    current = sink ? sink : &boxes;
    return previous;
}

// Returns true only when the action ran to its end. Exceptions not derived from std::exception
// pass through to the caller.
bool runGuarded(QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const config::MissingFileError& e) {
        // The program cannot go on without its settings file, whichever
        // command found it gone: the message, then the event loop ends and
        // the program with it, status 0.
        showError(parent, QString::fromUtf8(e.what()));
        // This only asks the event loop to end; control comes back here and the caller still gets
        // false.
        QCoreApplication::exit(0);
    } catch (const std::exception& e) {
        showError(parent, QString::fromUtf8(e.what()));
    }
    return false;
}

// Needs an existing application object, which becomes the translator's parent. installTranslator
// does not take ownership, so the parent is what keeps the translator alive and finally deletes
// it.
bool installQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Looks for names such as qtbase_zh_CN in Qt's translations folder. Without it Qt's own texts,
    // such as the Yes and No buttons, stay untranslated.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace tallymere::ui
