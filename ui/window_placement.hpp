#pragma once
// Where a new top-level window opens: on the screen of the window that opens
// it, centred, and never larger than that screen's free area.

#include <QSize>

class QWidget;

namespace tallymere::ui {

// Gives a new window its designed client size, cut to the free area of the
// screen it opens on (the screen of its parent's window, or the primary
// screen), and centres it there, frame included: the whole window, title
// bar and borders too, is on the screen. A window whose size is fixed keeps
// it and is only centred. Grids in a smaller window scroll.
void placeOnScreen(QWidget* window, QSize designed);

}  // namespace tallymere::ui
