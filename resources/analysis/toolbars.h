#pragma once
// Toolbar resources of the analysis application (button lists by command id, 0 a separator) and
// the command icons, drawn in code, plus the splash and menu-logo pictures.
#include <QIcon>
#include <QPixmap>

#include <vector>

namespace kp::analysis::res {

// The buttons of toolbar resource 128, 167, 160, 201, 158, 159, 214 or 229; empty for an unknown id.
const std::vector<int>& ToolbarButtons(int toolbarId);

// The icon of a command, or a null icon when the command has none.
QIcon CommandIcon(int commandId);
// Icon resources 175 (OK) and 176 (Cancel) of the dialogs' icon buttons and 300 (the multispectral
// wizard holds the camera; also at 128 pixels); null for others.
QIcon IconResource(int iconId);

// Bitmap 106: the splash picture, 800 x 400 pixels (the revision text is drawn by the caller).
QPixmap SplashPixmap();
// Bitmap 240: the menu logo, a narrow upright strip of the given height.
QPixmap MenuLogoPixmap(int height);

}  // namespace kp::analysis::res
