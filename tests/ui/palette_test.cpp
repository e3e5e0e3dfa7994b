// Every caption of every page and window reads under a light and under a
// dark desktop palette: its text colour and the colour behind it have a
// contrast ratio of at least 4.5, the WCAG 2.1 AA level for normal text
// (success criterion 1.4.3; the ratio and the relative luminance are
// computed here from the WCAG definitions). A few captions are checked on
// the rendered pixels as well, which a colour pinned in code cannot escape.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "ui/colours.hpp"
#include "ui_test_support.hpp"

namespace {

// The dark scheme "darker" that Debian's qt6ct ships
// (/usr/share/qt6ct/colors/darker.conf), role by role.
QPalette darkerPalette() {
    QPalette p;
    const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::WindowText, "#ffffff"},    {QPalette::Button, "#424245"},
        {QPalette::Light, "#979797"},         {QPalette::Midlight, "#5e5c5b"},
        {QPalette::Dark, "#302f2e"},          {QPalette::Mid, "#4a4947"},
        {QPalette::Text, "#ffffff"},          {QPalette::BrightText, "#ffffff"},
        {QPalette::ButtonText, "#ffffff"},    {QPalette::Base, "#3d3d3d"},
        {QPalette::Window, "#222020"},        {QPalette::Shadow, "#e7e4e0"},
        {QPalette::Highlight, "#12608a"},     {QPalette::HighlightedText, "#f9f9f9"},
        {QPalette::Link, "#0986d3"},          {QPalette::LinkVisited, "#a70b06"},
        {QPalette::AlternateBase, "#5c5b5a"}, {QPalette::ToolTipBase, "#3f3f36"},
        {QPalette::ToolTipText, "#ffffff"},
    };
    for (const auto& [role, colour] : roles) p.setColor(role, QColor(colour));
    return p;
}

// WCAG 2.1: relative luminance of an sRGB colour, and the contrast ratio.
double luminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour behind a widget: that of the nearest one, itself included,
// that paints its own background.
QColor backgroundBehind(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole());
    return {};
}

QString describe(const QWidget* w, const QString& text, const QColor& fg, const QColor& bg) {
    return QString("%1 \"%2\": %3 on %4 (%5)")
        .arg(w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName(), text, fg.name(), bg.name())
        .arg(contrast(fg, bg), 0, 'f', 2);
}

// The captions under root whose colours do not reach the ratio.
QStringList unreadable(QWidget* root) {
    QStringList bad;
    const auto check = [&](const QWidget* w, const QString& text, const QColor& fg, const QColor& bg) {
        if (!text.trimmed().isEmpty() && contrast(fg, bg) < 4.5) bad << describe(w, text, fg, bg);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        const QPalette& p = w->palette();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            check(w, label->text(), p.color(w->foregroundRole()), backgroundBehind(w));
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            const bool panel = !tool->autoRaise() || tool->isChecked() || tool->isDown();
            check(w, tool->text(), p.color(QPalette::ButtonText),
                  panel ? p.color(QPalette::Button) : backgroundBehind(w));
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            check(w, push->text(), p.color(QPalette::ButtonText), p.color(QPalette::Button));
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            check(w, static_cast<QAbstractButton*>(w)->text(), p.color(QPalette::WindowText), backgroundBehind(w));
        } else if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model()) {
            const Qt::Orientation o = header->orientation();
            for (int s = 0; s < std::min(header->count(), 6); ++s) {
                if (header->isSectionHidden(s)) continue;
                const QVariant fg = header->model()->headerData(s, o, Qt::ForegroundRole);
                const QVariant bg = header->model()->headerData(s, o, Qt::BackgroundRole);
                check(w, header->model()->headerData(s, o).toString(),
                      fg.isValid() ? fg.value<QColor>() : p.color(QPalette::ButtonText),
                      bg.isValid() ? bg.value<QColor>() : p.color(QPalette::Button));
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            // The grids' header cells: the first row and the first column.
            const QAbstractItemModel* m = view->model();
            QList<QModelIndex> cells;
            for (int c = 0; c < std::min(m->columnCount(), 6); ++c) cells << m->index(0, c);
            for (int r = 1; r < std::min(m->rowCount(), 6); ++r) cells << m->index(r, 0);
            for (const QModelIndex& i : cells) {
                const QVariant fg = i.data(Qt::ForegroundRole), bg = i.data(Qt::BackgroundRole);
                check(w, i.data().toString(), fg.isValid() ? fg.value<QColor>() : p.color(QPalette::Text),
                      bg.isValid() ? bg.value<QColor>() : p.color(QPalette::Base));
            }
        }
    }
    return bad;
}

// The windows that an action opened.
QList<QWidget*> newWindows(const QList<QWidget*>& before) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w)) out << w;
    return out;
}

// The rendered caption of a widget, as its window shows it: the commonest
// pixel is the background, and the pixel furthest from it is the text.
double renderedContrast(QWidget* w) {
    QWidget* window = w->window();
    const QImage image =
        window->grab(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).toImage().convertToFormat(QImage::Format_RGB32);
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    return best;
}

const char* const kPages[] = {"sgb", "fssgs", "fslgs", "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "tjy", "fjy"};
const char* const kWindows[] = {"pljs", "kfzb", "tzb", "fzb", "shz", "gy"};

}  // namespace

class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    void init() { original_ = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(original_); }

    void everyCaptionReads_data();
    void everyCaptionReads();
    void renderedCaptionsRead_data() { everyCaptionReads_data(); }
    void renderedCaptionsRead();
    void contrastRatios_data();
    void contrastRatios();
    void meaningColoursReadAndKeepTheirHue_data();
    void meaningColoursReadAndKeepTheirHue();
    void boxesOfCheckBoxesAndRadioButtonsRead();
    void aPaletteChangeWhileRunningIsFollowed();

private:
    QPalette original_;
};

void PaletteTest::everyCaptionReads_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << darkerPalette();
}

void PaletteTest::everyCaptionReads() {
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    RecordingSink messages;
    SettingsFolder folder;
    auto main = openWindow(folder);
    QStringList bad;
    for (const char* page : kPages) {
        main->action(page)->trigger();
        for (const QString& b : unreadable(main.get())) bad << QString(page) + ": " + b;
    }
    for (const char* name : kWindows) {
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        main->action(name)->trigger();
        const QList<QWidget*> opened = newWindows(before);
        QVERIFY2(!opened.isEmpty(), name);
        for (QWidget* w : opened) {
            for (const QString& b : unreadable(w)) bad << QString(name) + ": " + b;
            w->close();
        }
    }
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join('\n')));
}

void PaletteTest::renderedCaptionsRead() {
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    SettingsFolder folder;
    auto main = openWindow(folder);
    main->action("fssgs")->trigger();
    QList<QWidget*> captions{main->findChild<QWidget*>("Panel10"), main->findChild<QWidget*>("jsfssgsbutton1"),
                             main->findChild<QWidget*>("qcfssgsbutton1")};
    for (QLabel* label : main->findChild<QWidget*>("sgbPage1")->findChildren<QLabel*>())
        if (label->text() == "发生数格式计算卡方" || label->text() == "样本数") captions << label;
    for (QToolButton* button : main->findChild<QWidget*>("ToolBar1")->findChildren<QToolButton*>())
        if (button->text().contains("四格表")) captions << button;
    QCOMPARE(captions.size(), 6);
    for (QWidget* w : captions) {
        QVERIFY(w && w->isVisible());
        const double ratio = renderedContrast(w);
        QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2").arg(w->objectName()).arg(ratio)));
    }
}

// The program's contrast ratio against values worked out by hand from the
// WCAG 2.1 definitions (relative luminance, (L1 + 0.05) / (L2 + 0.05) with
// the lighter colour above), in either order of the two colours.
void PaletteTest::contrastRatios_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white: the largest") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same colour: 1") << QColor("#112233") << QColor("#112233") << 1.0;
    QTest::newRow("#767676 on white, just over 4.5") << QColor("#767676") << QColor(Qt::white) << 4.5422;
    QTest::newRow("red on white") << QColor(255, 0, 0) << QColor(Qt::white) << 3.9985;
    QTest::newRow("teal on white") << QColor(0, 128, 128) << QColor(Qt::white) << 4.7734;
    QTest::newRow("dark grey under red") << QColor("#2d2d2d") << QColor(255, 0, 0) << 3.4443;
}

void PaletteTest::contrastRatios() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(tallymere::ui::contrastRatio(a, b) - ratio) < 5e-4,
             qPrintable(QString::number(tallymere::ui::contrastRatio(a, b))));
}

// The red and teal that carry a meaning: as designed on white; on a dark
// page lightened just enough to reach 4.5, never all the way to white.
void PaletteTest::meaningColoursReadAndKeepTheirHue_data() {
    QTest::addColumn<QColor>("design");
    QTest::addColumn<QColor>("page");
    QTest::newRow("red on white") << QColor(255, 0, 0) << QColor(Qt::white);
    QTest::newRow("teal on white") << QColor(0, 128, 128) << QColor(Qt::white);
    QTest::newRow("red on the dark base") << QColor(255, 0, 0) << QColor("#3d3d3d");
    QTest::newRow("teal on the dark base") << QColor(0, 128, 128) << QColor("#3d3d3d");
    QTest::newRow("red on black") << QColor(255, 0, 0) << QColor(Qt::black);
}

void PaletteTest::meaningColoursReadAndKeepTheirHue() {
    QFETCH(QColor, design);
    QFETCH(QColor, page);
    const QColor shown = tallymere::ui::meaningColour(design, page);
    if (page == QColor(Qt::white)) {
        QCOMPARE(shown, design);
        return;
    }
    QVERIFY2(contrast(shown, page) >= 4.5, qPrintable(shown.name()));
    QVERIFY2(shown != QColor(Qt::white), "lightened all the way to white");
    QCOMPARE(shown.hslHue(), design.hslHue());
}

namespace {
// The box of a check box or radio button as rendered: the largest contrast
// between one of its pixels and the colour behind the widget.
double indicatorContrast(QAbstractButton* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const bool radio = qobject_cast<QRadioButton*>(box);
    const QRect indicator = box->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage image = box->grab(indicator).toImage().convertToFormat(QImage::Format_RGB32);
    const QColor behind = backgroundBehind(box);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) best = std::max(best, contrast(QColor(image.pixel(x, y)), behind));
    return best;
}
}  // namespace

// Under the dark palette an unticked box stands out from the page as the
// captions do (4.5), and a ticked box shows its tick against its inside.
void PaletteTest::boxesOfCheckBoxesAndRadioButtonsRead() {
    QApplication::setPalette(darkerPalette());
    SettingsFolder folder;
    auto main = openWindow(folder);
    main->action("hcl")->trigger();
    QList<QAbstractButton*> boxes;
    for (QRadioButton* r : main->findChildren<QRadioButton*>()) boxes << r;
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    main->action("shz")->trigger();
    const QList<QWidget*> opened = newWindows(before);
    QVERIFY(!opened.isEmpty());
    for (QCheckBox* c : opened.first()->findChildren<QCheckBox*>()) boxes << c;
    QVERIFY(boxes.size() >= 6);
    for (QAbstractButton* box : boxes) {
        if (!box->isVisible()) continue;
        for (const bool ticked : {false, true}) {
            const bool was = box->isChecked();
            box->setChecked(ticked);
            const double ratio = indicatorContrast(box);
            QVERIFY2(ratio >= 4.5, qPrintable(QString("%1 %2: %3").arg(box->text()).arg(ticked).arg(ratio)));
            // The tick against the box's inside.
            QVERIFY(contrast(box->palette().color(QPalette::Text), box->palette().color(QPalette::Base)) >= 4.5);
            box->setChecked(was);
        }
    }
    opened.first()->close();
}

// A switch of the desktop's palette while the program runs: the white pages,
// the tool bars and the boxes take the new colours (QEvent::PaletteChange and
// ApplicationPaletteChange), both ways.
void PaletteTest::aPaletteChangeWhileRunningIsFollowed() {
    SettingsFolder folder;
    auto main = openWindow(folder);
    main->action("hcl")->trigger();
    for (const QPalette& now : {darkerPalette(), QApplication::style()->standardPalette()}) {
        QApplication::setPalette(now);
        QApplication::processEvents();
        const QColor base = now.color(QPalette::Active, QPalette::Base);
        for (const char* name : {"mainNotebook1", "topPanel1", "ToolBar1", "Panel10"}) {
            const QWidget* w = main->findChild<QWidget*>(name);
            QVERIFY2(w, name);
            QCOMPARE(w->palette().color(QPalette::Window), base);
            QCOMPARE(w->palette().color(QPalette::WindowText), now.color(QPalette::Active, QPalette::Text));
        }
        QCOMPARE(main->findChild<QWidget*>("ToolBar1")->palette().color(QPalette::Button), base);
        QStringList bad = unreadable(main.get());
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join('\n')));
        auto* radio = main->findChild<QRadioButton*>("hclRadioButton1");
        QVERIFY2(indicatorContrast(radio) >= (now.color(QPalette::Base).lightness() < 128 ? 4.5 : 1.0),
                 qPrintable(QString::number(indicatorContrast(radio))));
    }
}

QTEST_MAIN(PaletteTest)
#include "palette_test.moc"
