#pragma once
// The settings window "系统设置" (Form7): the three switches, the exact-p
// switch and the three decimal settings of kf.ini. It shows the file's values each time it is
// shown; "保存" writes them back, applies them to the running program at once
// and closes the window; "取消" closes it and changes nothing.

#include <QWidget>
#include <filesystem>
#include <functional>

#include "base/decimals.hpp"
#include "config/settings.hpp"

class QCheckBox;
class QToolButton;
class QLineEdit;

namespace tallymere::ui {

// What the settings window uses of the running program.
struct SettingsServices {
    std::filesystem::path settingsDir;  // the folder of kf.ini
    std::function<DecimalSettings()> decimals;  // the decimal settings as they stand
    config::SettingsEffects apply;  // what a save changes besides the file
};

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsServices services, QWidget* parent = nullptr);

    // Loads the file's values into the controls: the decimal texts unchanged
    // (an absent key leaves its field empty), each of the three switches
    // checked unless its key is exactly "0", the exact-p box only when its
    // key is exactly "1".
    void FormShow();
    // CheckBox1 takes the keyboard focus.
    void FormActivate();
    // "保存": writes the file key by key, applies each setting to the program,
    // shows "保存成功" and closes; a failed write is reported and the window stays.
    void Button1Click();
    // "取消": closes without writing.
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape cancels, Enter saves (or clicks the button that has the focus).
    void keyPressEvent(QKeyEvent* event) override;

private:
    config::WindowSettings shown() const;

    SettingsServices services_;
    QCheckBox* checkBox1_;
    QCheckBox* checkBox2_;
    QCheckBox* checkBox4_;
    QCheckBox* checkBox5_;
    QLineEdit* labeledEdits_[3];
    QToolButton* save_ = nullptr;
    QToolButton* cancel_ = nullptr;
};

}  // namespace tallymere::ui
