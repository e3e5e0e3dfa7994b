// The real message boxes behind the message seam (the window tests record
// messages instead): their text is shown as plain text, so markup in a text
// from outside, such as an update notice of the service, stays visible
// characters and never becomes a clickable link; errors carry the warning
// icon, questions the question icon, and the buttons read in Chinese. The
// save dialog offers its file types and answers the file and type chosen;
// the print dialog sets up the printer it is given.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "ui/messages.hpp"

namespace {

// What a box showed: its text, text format, icon and button captions.
struct ShownBox {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Runs show, reads the box once it is up and closes it with its No or Ok button.
ShownBox readBox(const std::function<void()>& show) {
    ShownBox shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        shown = {box->text(), box->textFormat(), box->icon(), {}};
        // Captions without their keyboard mnemonic: "是(&Y)" reads 是.
        for (QAbstractButton* b : box->buttons()) shown.buttons << b->text().remove(QRegularExpression("\\(&.\\)$"));
        shown.buttons.sort();
        QAbstractButton* close =
            box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok);
        if (close)
            close->click();
        else
            box->reject();
    });
    poll.start(10);
    tallymere::ui::setMessageSink(nullptr);
    show();
    return shown;
}

// Runs show and hands the modal dialog of type D to answer once it is up.
template <class D>
void answerDialog(const std::function<void()>& show, const std::function<void(D*)>& answer) {
    QTimer poll;
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        seen = true;
        answer(dialog);
    });
    poll.start(10);
    tallymere::ui::setMessageSink(nullptr);
    show();
    QVERIFY(seen);
}

}  // namespace

class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    void boxesShowPlainText_data();
    void boxesShowPlainText();
    void iconsAndChineseButtons();
    void saveDialogOffersTheTypes();
    void printDialogSetsUpThePrinter();
    void overwriteQuestionDefaultsToSaveAs_data();
    void overwriteQuestionDefaultsToSaveAs();
};

// The question before a save would lose what a file holds: Enter takes the
// default 另存为…, which loses nothing; Esc is 取消; 仍然保存 must be clicked.
void MessagesTest::overwriteQuestionDefaultsToSaveAs_data() {
    QTest::addColumn<QString>("press");  // a key, or the caption of the button clicked
    QTest::addColumn<int>("answer");
    QTest::newRow("Enter") << "Enter" << int(tallymere::ui::OverwriteChoice::SaveAs);
    QTest::newRow("Esc") << "Esc" << int(tallymere::ui::OverwriteChoice::Cancel);
    QTest::newRow("仍然保存") << "仍然保存" << int(tallymere::ui::OverwriteChoice::SaveAnyway);
}

void MessagesTest::overwriteQuestionDefaultsToSaveAs() {
    QFETCH(QString, press);
    QFETCH(int, answer);
    const QString text = "「<b>mixed</b>.xlsx」中还有工作表“说明”，保存后只剩数据。";
    tallymere::ui::OverwriteChoice given{};
    answerDialog<QMessageBox>([&] { given = tallymere::ui::askOverwrite(nullptr, text); },
                              [&](QMessageBox* box) {
                                  QCOMPARE(box->text(), text);
                                  QCOMPARE(box->textFormat(), Qt::PlainText);
                                  QStringList captions;
                                  for (QAbstractButton* b : box->buttons()) captions << b->text();
                                  captions.sort();
                                  QCOMPARE(captions, (QStringList{"仍然保存", "取消", "另存为…"}));
                                  QCOMPARE(box->defaultButton()->text(), QString("另存为…"));
                                  if (press == "Enter") {
                                      QTest::keyClick(box, Qt::Key_Return);
                                  } else if (press == "Esc") {
                                      QTest::keyClick(box, Qt::Key_Escape);
                                  } else {
                                      for (QAbstractButton* b : box->buttons())
                                          if (b->text() == press) b->click();
                                  }
                              });
    QCOMPARE(int(given), answer);
}

void MessagesTest::boxesShowPlainText_data() {
    QTest::addColumn<bool>("confirmation");
    QTest::newRow("message") << false;
    QTest::newRow("confirmation") << true;
}

void MessagesTest::boxesShowPlainText() {
    QFETCH(bool, confirmation);
    const QString text = "有最新版本2.3，(<a href=\"file:///bin/sh\">点此</a><b>更新</b>)，是否下载？";
    const ShownBox shown = readBox([&] {
        if (confirmation) {
            QVERIFY(!tallymere::ui::confirmMessage(nullptr, "检查更新", text));
        } else {
            tallymere::ui::showMessage(nullptr, text);
        }
    });
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.format, Qt::PlainText);
}

void MessagesTest::iconsAndChineseButtons() {
    QVERIFY2(tallymere::ui::installQtTranslations(), "Qt's Chinese translations (qt6-translations-l10n) are missing");
    struct Case {
        const char* what;
        std::function<void()> show;
        QMessageBox::Icon icon;
        QStringList buttons;  // sorted
    } cases[] = {
        {"message", [] { tallymere::ui::showMessage(nullptr, "已是最新版本。"); }, QMessageBox::Information, {"确定"}},
        {"error", [] { tallymere::ui::showError(nullptr, "发生数大于样本数"); }, QMessageBox::Warning, {"确定"}},
        {"failed action",
         [] { QVERIFY(!tallymere::ui::runGuarded(nullptr, [] { throw std::runtime_error("被除数为0"); })); },
         QMessageBox::Warning,
         {"确定"}},
        {"question", [] { QVERIFY(!tallymere::ui::confirmMessage(nullptr, "检查更新", "是否下载？")); },
         QMessageBox::Question, QStringList{"否", "是"}},
    };
    for (const Case& c : cases) {
        QStringList expected = c.buttons;
        expected.sort();
        const ShownBox shown = readBox(c.show);
        QVERIFY2(shown.icon == c.icon, c.what);
        QCOMPARE(shown.buttons, expected);
    }
}

void MessagesTest::saveDialogOffersTheTypes() {
    QTemporaryDir dir;
    const QStringList filters{"网页文件 (*.html *.htm)", "PDF文件 (*.pdf)"};
    tallymere::ui::SaveFileChoice choice;
    answerDialog<QFileDialog>(
        [&] { choice = tallymere::ui::askSaveFileName(nullptr, "保存报告", dir.filePath("计算结果.html"), filters); },
        [&](QFileDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("保存报告"));
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(dialog->nameFilters(), filters);
            QCOMPARE(dialog->selectedNameFilter(), filters[0]);
            QCOMPARE(dialog->directory().path(), dir.path());  // opens where it suggests
            dialog->selectFile(dir.filePath("report.html"));
            static_cast<QDialog*>(dialog)->accept();  // as the 保存 button does
        });
    QCOMPARE(choice.fileName, dir.filePath("report.html"));
    QCOMPARE(choice.filter, filters[0]);

    answerDialog<QFileDialog>([&] { choice = tallymere::ui::askSaveFileName(nullptr, "保存报告", "", filters); },
                              [](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(choice.fileName, QString());

    // The type of the suggested name is the one selected.
    const QStringList data{"CSV文件，逗号分隔 (*.csv)", "CSV文件，分号分隔 (*.csv)", "TSV文件，TAB分隔 (*.tsv *.txt)",
                           "Excel工作簿 (*.xlsx)"};
    const struct {
        const char* name;
        int filter;  // -1: none
    } names[] = {{"mixed.xlsx", 3}, {"MIXED.XLSX", 3}, {"a.txt", 2},  {"a.tsv", 2},
                 {"a.csv", 0},      {"数据", -1},      {"a.ods", -1}, {"a.xlsx.bak", -1}};
    for (const auto& n : names)
        QCOMPARE(tallymere::ui::filterForName(data, n.name), n.filter < 0 ? QString() : data[n.filter]);
    answerDialog<QFileDialog>(
        [&] { choice = tallymere::ui::askSaveFileName(nullptr, "数据另存为", dir.filePath("mixed.xlsx"), data); },
        [&](QFileDialog* dialog) {
            QCOMPARE(dialog->selectedNameFilter(), data[3]);
            QCOMPARE(dialog->defaultSuffix(), QString("xlsx"));
            dialog->reject();
        });
}

void MessagesTest::printDialogSetsUpThePrinter() {
    QPrinter printer;
    bool printing = true;
    QPrinter* shown = nullptr;
    answerDialog<QPrintDialog>([&] { printing = tallymere::ui::askPrint(nullptr, printer); },
                               [&](QPrintDialog* dialog) {
                                   shown = dialog->printer();
                                   dialog->reject();
                               });
    QCOMPARE(shown, &printer);
    QVERIFY(!printing);
}

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
