#pragma once
// The panels' button icons, drawn here: 189 capture, 194 recording, 195 not
// recording, 254 cooling, 283 folder, 294 open the live window, 295 close it.
#include <QIcon>

namespace kp::acquire {

QIcon PanelIcon(int iconId, int size = 24);

}  // namespace kp::acquire
