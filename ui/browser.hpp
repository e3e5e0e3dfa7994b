#pragma once
// Opening a web address in the user's browser.

#include <QUrl>

namespace tallymere::ui {

// The program's browser opener. Where the desktop's opener (xdg-open) is a
// program that answers whether it started a browser, its answer counts, not
// merely its own start: it is given a few seconds, and one still running
// then is taken to have started the browser. Elsewhere QDesktopServices.
bool openInBrowser(const QUrl& address);

}  // namespace tallymere::ui
