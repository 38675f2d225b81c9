#pragma once
// Toolbar 1016 of the capture console and the console's icons, drawn in code.
#include <QIcon>

#include <vector>

#include "platform/ui/toolbar_table.h"

namespace kp::capture::res {

// Toolbar 1016: its buttons in order, by command id; 0 is a separator.
const kp::ui::ToolbarTable& MainToolbar();

// The icon of a toolbar command, or of an icon resource (IDI_*); a null icon for unknown ids.
QIcon CommandIcon(int id);
QIcon IconResource(int id);
// The About box logo (about 64 x 64 pixels).
QPixmap LogoPixmap();

}  // namespace kp::capture::res
