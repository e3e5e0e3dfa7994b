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
// it and is only centred. Grids in a smaller window scroll. A window with no
// opener shown leaves room for a title bar before its frame is known.
void placeOnScreen(QWidget* window, QSize designed);

// Once a window is shown and its frame is known: shrinks it (not below its
// minimum size) and moves it so that the whole frame lies in the free area
// of its screen. A maximised or full-screen window is left alone.
void keepFrameOnScreen(QWidget* window);

// keepFrameOnScreen now and again once the window manager has put its frame
// around the shown window. On X11 the frame (the title bar above all) is
// known only some time after the first showing; until then a window whose
// client area fits may still have its title bar off the screen. Watches the
// window's moves and resizes until the frame is known, or for a few seconds
// on a platform that draws no frame.
void keepFrameOnScreenOnceFramed(QWidget* window);

}  // namespace tallymere::ui
