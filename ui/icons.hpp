#pragma once
// The program's images, drawn as SVG in ui/icons/ and built into the program
// as PNG resources at fixed sizes: the program's icon, the images of the tool
// bar actions (one file per action, named after it), the copy image and the
// few standard images that Qt's widgets ask the style for. An icon reads its
// PNGs only when it is first drawn, with Qt's own PNG reader, so no image
// plugin and no SVG library is loaded for them.

#include <QIcon>
#include <string_view>

namespace tallymere::ui {

// The program's icon: four tally marks struck through by a fifth.
QIcon programIcon();
// The image of a main-window action (sgb, hcl, shz, kfzb…); a null icon for
// an action that has none.
QIcon actionIcon(std::string_view action);
// The copy image of the About window's copy button.
QIcon copyIcon();
// The check mark beside the chosen format or band.
QIcon markerIcon();

// Makes the application's style give the program's own images for the
// standard images its windows use at start (the tool bar and menu bar
// extension arrows), rather than looking them up in the desktop's
// icon theme and probing every image plugin for Qt's built-in ones. Keeps
// the style otherwise as it was; a second call does nothing.
void useOwnStandardIcons();

}  // namespace tallymere::ui
