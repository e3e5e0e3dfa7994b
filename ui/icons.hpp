#pragma once
// The program's images, drawn as SVG in ui/icons/ and built into the program
// as Qt resources: the program's icon, the images of the tool bar actions
// (one file per action, named after it) and the copy image.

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

}  // namespace tallymere::ui
