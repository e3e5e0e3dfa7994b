#pragma once
// The About window "关于..." (Form2): the product's name and version, what it
// is, and the maker's contact address, which one click copies.

#include <QString>
#include <QWidget>
#include <filesystem>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tallymere::ui {

// The maker's contact address, fixed when the program is built
// (TALLYMERE_CONTACT_ADDRESS in ui/CMakeLists.txt).
QString contactAddress();

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // settingsFile, when given, is named on a line of its own: the kf.ini in use.
    explicit AboutWindow(QWidget* parent = nullptr, const std::filesystem::path& settingsFile = {});

    // The title panel shows the name with the version and takes the focus,
    // so that the address field is not focused.
    void FormShow();
    // Selects the whole address, copies it to the clipboard as plain text and
    // shows "复制成功".
    void gyButton1Click();
    // "确定": closes this window.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and Enter close the window, as "确定" does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* gyPanel1_;
    QLineEdit* gyEdit1_;
    QToolButton* ok_ = nullptr;
};

}  // namespace tallymere::ui
