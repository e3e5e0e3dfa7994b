/*
 * Builds the settings form in code and carries values between its controls and a settings file.
 * The constructor gives the controls start values, and each show requested by the program then
 * goes through FormShow, which puts the file's values in their place. Saving runs the other way:
 * Button1Click gathers the controls through shown() and passes the result on with the program's
 * current decimals and effects. Both file accesses run inside runGuarded, whose result decides
 * whether the handler goes on.
 */
#include "ui/settings_window.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/window_placement.hpp"

namespace tallymere::ui {

namespace {

// The parent owns the frame through Qt's object tree, so callers keep a plain pointer and don't
// delete it.
QFrame* panel(QWidget* parent, QFrame::Shape shape = QFrame::StyledPanel) {
    auto* p = new QFrame(parent);
    p->setFrameShape(shape);
    p->setFrameShadow(QFrame::Sunken);
    return p;
}

}  // namespace

// ---- the window ----------------------------------------------------------------

SettingsWindow::SettingsWindow(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName("Form7");
    setWindowTitle("系统设置");
    // A fixed border with the close box only.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(560, 279);
    paintWhite(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = panel(this, QFrame::HLine);  // the thin strip across the top
    strip->setFixedHeight(8);
    column->addWidget(strip);

    // Left: the switches.
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(4, 4, 4, 4);
    auto* left = panel(this);
    auto* switches = new QVBoxLayout(left);
    switches->setContentsMargins(10, 12, 4, 12);
    // Boxes are appended in call order, which is their order on screen. The checked argument holds
    // only until FormShow loads the file.
    const auto checkBox = [&](const char* name, const char* caption, bool checked) {
        auto* box = new QCheckBox(caption, left);
        box->setObjectName(name);
        box->setChecked(checked);
        readableIndicator(box);
        switches->addWidget(box);
        return box;
    };
    checkBox1_ = checkBox("CheckBox1", "退出时保存正使用的功能页面位置", false);
    checkBox2_ = checkBox("CheckBox2", "窗口最大化显示", false);
    checkBox4_ = checkBox("CheckBox4", "显示工具栏", true);
    // Off unless asked for: the t and F reports then add the exact p-value
    // and the 95% confidence interval to their p ranges.
    checkBox5_ = checkBox("CheckBox5", "显示精确p值和置信区间", false);
    switches->addStretch();
    middle->addWidget(left, 1);

    // Right: the decimal fields, each with its label and spin arrows.
    auto* right = panel(this);
    right->setFixedWidth(275);
    auto* fields = new QGridLayout(right);
    fields->setContentsMargins(12, 12, 12, 12);
    fields->setVerticalSpacing(14);
    // The row index is also the index into labeledEdits_ and the settings' decimals, so reordering
    // these rows changes which setting each field loads and saves.
    const struct {
        const char* edit;
        const char* upDown;
        const char* label;
        int design;
    } rows[] = {{"LabeledEdit1", "UpDown1", "检验值保留小数位数", 4},
                {"LabeledEdit2", "UpDown2", "p值保留小数位数", 4},
                {"LabeledEdit3", "UpDown3", "检验过程显示小数位数", 2}};
    for (int i = 0; i < 3; ++i) {
        // Read-only: only the arrows change the number, by 1 within 0 and 10.
        auto* edit = new QLineEdit(QString::number(rows[i].design), right);
        edit->setObjectName(rows[i].edit);
        edit->setReadOnly(true);
        edit->setFixedWidth(40);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* label = new QLabel(rows[i].label, right);
        label->setBuddy(edit);
        fields->addWidget(label, i, 0, Qt::AlignRight);
        fields->addWidget(edit, i, 1);
        fields->addWidget(new UpDown(rows[i].upDown, edit, 0, 10, rows[i].design, right), i, 2);
        labeledEdits_[i] = edit;
    }
    // Row 3 is empty and takes the spare height, which keeps rows 0 to 2 together at the top.
    fields->setRowStretch(3, 1);
    middle->addWidget(right);
    column->addLayout(middle, 1);

    // Bottom: the two buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 0, 4, 0);
    bottom->addStretch();
    // Both buttons are also kept as members because keyPressEvent hands them to dialogKey.
    QToolButton* save = save_ = makeButton(this, "Button1", "保存");
    QToolButton* cancel = cancel_ = makeButton(this, "Button2", "取消");
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    column->addLayout(bottom);
    connect(save, &QToolButton::clicked, this, &SettingsWindow::Button1Click);
    connect(cancel, &QToolButton::clicked, this, &SettingsWindow::Button2Click);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    status->setSizeGripEnabled(false);
    column->addWidget(status);

    // setFixedSize has already run, so size() is the final 560 by 279 although the window has not
    // been shown yet.
    placeOnScreen(this, size());
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading the file then would overwrite edits not yet saved.
    if (!event->spontaneous()) FormShow();
}

void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange arrives on losing activation as well as on gaining it; isActiveWindow()
    // lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (!dialogKey(event, save_, cancel_)) QWidget::keyPressEvent(event);
}

void SettingsWindow::FormShow() {
    config::WindowSettings file;
    // If reading throws, the assignment never happens and the controls below stay untouched.
    const bool loaded = runGuarded(this, [&] {
        file = config::readWindowSettings(config::IniFile::load(config::getinifn(services_.settingsDir)));
    });
    if (!loaded) {
        // A file that cannot be read: the window would offer its design
        // values for saving over the user's, so it goes away (once shown).
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    checkBox1_->setChecked(file.save_fun);
    checkBox2_->setChecked(file.win_max);
    checkBox4_->setChecked(file.toolbar);
    checkBox5_->setChecked(file.exact_p);
    for (int i = 0; i < 3; ++i)
        labeledEdits_[i]->setText(QString::fromStdString(file.decimals[static_cast<std::size_t>(i)]));
}

// Runs on every activation, so returning from another window also moves the focus here from
// wherever it was.
void SettingsWindow::FormActivate() { checkBox1_->setFocus(Qt::ActiveWindowFocusReason); }

// Decimal texts are passed on unparsed: fields showing 4, 4 and 2 give "4", "4" and "2", and an
// empty field gives an empty string, not 0.
config::WindowSettings SettingsWindow::shown() const {
    config::WindowSettings s{.save_fun = checkBox1_->isChecked(),
                             .win_max = checkBox2_->isChecked(),
                             .toolbar = checkBox4_->isChecked(),
                             .decimals = {},
                             .exact_p = checkBox5_->isChecked()};
    for (int i = 0; i < 3; ++i) s.decimals[static_cast<std::size_t>(i)] = labeledEdits_[i]->text().toStdString();
    return s;
}

void SettingsWindow::Button1Click() {
    const bool saved = runGuarded(this, [this] {
        // services_.decimals() is called at the click, so it gives the settings as they stand now,
        // not as they were when the window was built.
        config::saveWindowSettings(services_.settingsDir, shown(), services_.decimals(), services_.apply);
    });
    if (!saved) return;
    showMessage(this, "保存成功");
    close();
}

// Edits stay in the controls after closing; the next successful FormShow replaces them.
void SettingsWindow::Button2Click() { close(); }

}  // namespace tallymere::ui
