/*
 * Builds the fixed-size About window in its constructor: a title panel on top, then the
 * information lines beside a narrow column with the closing button. Showing the window fills in
 * the versioned title and moves the focus there. The copy button works through the selection of
 * the address field, which is why that field is a line edit that keeps its selection when the
 * focus leaves it.
 */
#include "ui/about_window.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/version.hpp"
#include "config/ini_file.hpp"
#include "ui/icons.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/window_placement.hpp"

#ifndef TALLYMERE_CONTACT_ADDRESS
#error "TALLYMERE_CONTACT_ADDRESS is set in ui/CMakeLists.txt"
#endif

namespace tallymere::ui {

namespace {

// A read-only field whose selection stays selected, and visible, when the
// focus moves on or the window is activated again: a plain line edit drops
// it then, at once or through a zero timer of its own, which runs before ours.
class KeptSelectionEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* event) override {
        // The selection is read before the base class handles the event, since that call may drop
        // it. With nothing selected selectionStart() is -1, and there is nothing to restore.
        const int start = selectionStart();
        const int length = selectionLength();
        const bool done = QLineEdit::event(event);
        if (start >= 0 && length > 0 &&
            (event->type() == QEvent::FocusOut || event->type() == QEvent::WindowActivate)) {
            setSelection(start, length);
            // The second restore runs from the event loop, after a timer the base class may have
            // queued during the call above. With this as its context, the timer's function is not
            // called once the field is destroyed.
            QTimer::singleShot(0, this, [this, start, length] { setSelection(start, length); });
        }
        return done;
    }
};

}  // namespace

QString contactAddress() { return QString::fromUtf8(TALLYMERE_CONTACT_ADDRESS).trimmed(); }

AboutWindow::AboutWindow(QWidget* parent, const std::filesystem::path& settingsFile) : QWidget(parent) {
    setObjectName("Form2");
    setWindowTitle("关于...");
    // A fixed border with the close box only.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(572, 417);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(8);

    gyPanel1_ = new QLabel("Tallymere", this);
    gyPanel1_->setObjectName("gyPanel1");
    gyPanel1_->setFixedHeight(64);
    gyPanel1_->setAlignment(Qt::AlignCenter);
    // A label accepts no focus by default; this policy lets Tab and a click reach the panel that
    // FormShow focuses.
    gyPanel1_->setFocusPolicy(Qt::StrongFocus);
    QFont title = programFont(26);
    title.setBold(true);
    gyPanel1_->setFont(title);
    paintWhite(gyPanel1_);
    column->addWidget(gyPanel1_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    // The stretch of 1 gives the body the height the title leaves: 417 less 64 for the panel, 8 of
    // spacing and 8 of bottom margin is 337 pixels.
    column->addLayout(body, 1);

    // The information area: fixed lines, the last one ending on the address.
    auto* info = new QFrame(this);
    info->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* lines = new QVBoxLayout(info);
    lines->setContentsMargins(14, 12, 14, 12);
    lines->setSpacing(6);
    const char* const texts[] = {
        "软件全称：计数资料与小样本显著性检验计算器 Tallymere",
        "软件简称：Tallymere",
        "版本：Windows 版、Linux 版",
        "发布历史：",
        "　V1.0　四格表、行×列卡方检验和 Fisher 精确检验",
        "　V2.0　增加配对资料、R×R 列联表、t 检验和 F 检验",
        "　V2.1　增加批量计算、界值表、系统设置和在线帮助",
    };
    for (const char* text : texts) lines->addWidget(new QLabel(text, info));
    // An empty path, the default argument, leaves this line out.
    if (!settingsFile.empty()) {
        auto* settingsLine = new QLabel("配置文件：" + QString::fromStdString(config::pathText(settingsFile)), info);
        settingsLine->setObjectName("settingsFileLabel");
        // A long path wraps inside the fixed width of the window, and the mouse can select it for
        // copying.
        settingsLine->setWordWrap(true);
        settingsLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(settingsLine);
    }
    // The stretch takes up the spare height, so the invitation and the address sit at the bottom
    // whether or not the settings line is there.
    lines->addStretch();

    // The invitation, ending on the address line.
    lines->addWidget(new QLabel("如有建议或发现问题，", info));
    auto* addressLine = new QHBoxLayout;
    addressLine->setSpacing(2);
    addressLine->addWidget(new QLabel("欢迎发送电子邮件至：", info));
    gyEdit1_ = new KeptSelectionEdit(contactAddress(), info);
    gyEdit1_->setObjectName("gyEdit1");
    gyEdit1_->setReadOnly(true);
    gyEdit1_->setFrame(false);
    // Focus comes by click only, so Tab passes over the address.
    gyEdit1_->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = gyEdit1_->palette();
    // The selection looks the same whether or not the window is active.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    gyEdit1_->setPalette(pal);
    // The width is measured from the text in the field's current font, with 12 pixels to spare, so
    // the copy button follows directly after the address. A later change of font or text would
    // need it measured again.
    gyEdit1_->setFixedWidth(gyEdit1_->fontMetrics().horizontalAdvance(gyEdit1_->text()) + 12);
    addressLine->addWidget(gyEdit1_);

    auto* gyButton1 = new QToolButton(info);
    gyButton1->setObjectName("gyButton1");
    gyButton1->setAutoRaise(true);
    gyButton1->setIcon(copyIcon());
    gyButton1->setIconSize({16, 16});
    gyButton1->setFixedSize(23, 23);
    gyButton1->setToolTip("复制地址");
    addressLine->addWidget(gyButton1);
    addressLine->addStretch();
    lines->addLayout(addressLine);
    body->addWidget(info, 1);

    // The right column with "确定".
    auto* side = new QFrame(this);
    side->setFrameStyle(QFrame::Box | QFrame::Sunken);
    side->setFixedWidth(90);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(6, 12, 6, 12);
    // The button is also kept in ok_, which keyPressEvent needs.
    QToolButton* ok = ok_ = makeButton(side, "Button1", "确定");
    ok->setMinimumWidth(70);
    sideColumn->addWidget(ok, 0, Qt::AlignHCenter);
    sideColumn->addStretch();
    body->addWidget(side);

    connect(gyButton1, &QToolButton::clicked, this, &AboutWindow::gyButton1Click);
    connect(ok, &QToolButton::clicked, this, &AboutWindow::Button1Click);

    // Placed last, when size() is already the fixed 572 by 417.
    placeOnScreen(this, size());
}

void AboutWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They leave the title and the focus as they are.
    if (!event->spontaneous()) FormShow();
}

void AboutWindow::FormShow() {
    // The length is passed along with the data, so the text need not end in a null character. It
    // replaces the plain name set in the constructor.
    gyPanel1_->setText(QString::fromUtf8(kTitle.data(), static_cast<qsizetype>(kTitle.size())));
    gyPanel1_->setFocus(Qt::OtherFocusReason);
}

void AboutWindow::gyButton1Click() {
    gyEdit1_->selectAll();
    // Copies what selectAll() has just selected, so the two calls must stay in this order. The
    // field then keeps the selection visible while the message has the focus.
    QApplication::clipboard()->setText(gyEdit1_->selectedText());
    showMessage(this, "复制成功");
}

void AboutWindow::Button1Click() { close(); }

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // The same button is passed for both roles; a key that dialogKey does not take goes on to the
    // base class.
    if (!dialogKey(event, ok_, ok_)) QWidget::keyPressEvent(event);
}

}  // namespace tallymere::ui
