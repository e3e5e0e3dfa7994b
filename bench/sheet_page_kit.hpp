#pragma once
// What the benchmarks of the sample data sheet share: the block of
// measurements they paste or save, the page shown as the program shows it,
// and messages kept rather than shown in a box that would wait for a click.

#include <QHBoxLayout>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "ui/messages.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_page.hpp"

namespace tallymere::bench {

// `lines` tab-separated lines of `columns` measurements with one or two
// decimals, as a spreadsheet copies them; with names, the first line holds
// the variable names 变量1, 变量2, … instead.
inline QString sheetBlock(int columns, int lines, bool names, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> value(50, 12);
    std::string text;
    text.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(lines) * 7);
    int line = 0;
    if (names) {
        for (int c = 0; c < columns; ++c) text += (c ? "\t变量" : "变量") + std::to_string(c + 1);
        text += "\r\n";
        ++line;
    }
    char cell[32];
    for (; line < lines; ++line) {
        for (int c = 0; c < columns; ++c) {
            std::snprintf(cell, sizeof cell, "%.2f", value(rng));
            if (c) text += '\t';
            text += cell;
        }
        text += "\r\n";
    }
    return QString::fromStdString(text);
}

// Messages are kept, the last one for the benchmark to check or print.
class KeptMessages : public ui::MessageSink {
public:
    void inform(QWidget*, const QString& text) override { last = text; }
    bool confirm(QWidget*, const QString&, const QString& text) override {
        last = text;
        return false;
    }
    QString last;
};

// The page beside its report pane in `window`, as the program shows them.
inline std::pair<ui::SampleSheetPage*, ui::ReportPane*> showSheetPage(QWidget& window) {
    window.resize(860, 568);
    auto* row = new QHBoxLayout(&window);
    auto* pane = new ui::ReportPane(&window);
    auto* page = new ui::SampleSheetPage({pane, [] { return DecimalSettings{}; }}, &window);
    row->addWidget(page, 3);
    row->addWidget(pane, 2);
    window.show();
    return {page, pane};
}

}  // namespace tallymere::bench
