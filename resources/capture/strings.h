#pragma once
// String table of the capture console: prompts of the toolbar commands, each a status text and,
// after a line break, the tooltip.
#include <QString>

namespace kp::capture::res {

// The string with this id; empty when the table has none.
QString LoadString(int id);
// The part after the first line break of the string (the tooltip), at most 80 characters; empty
// when the string has no line break.
QString TooltipText(int id);

}  // namespace kp::capture::res
