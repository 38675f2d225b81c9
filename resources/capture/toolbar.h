#pragma once
// Toolbar 1016 of the capture console and the console's icons, drawn in code.
#include <QIcon>

#include <vector>

namespace kp::capture::res {

// The buttons of toolbar 1016 in order, by command id; 0 is a separator.
const std::vector<int>& MainToolbar();

// The icon of a toolbar command, or of an icon resource (IDI_*); a null icon for unknown ids.
QIcon CommandIcon(int id);
QIcon IconResource(int id);
// The About box logo (about 64 x 64 pixels).
QPixmap LogoPixmap();

}  // namespace kp::capture::res
