#pragma once
// The property sheet of one annotation object: a "Text" page (text, border,
// alignment, font and text colour) for text objects and tags, and a
// "Graphics" page (transparency, line size, round pen, line style, line and
// fill colours, arrow ends) for every object. OK writes the pages into the
// object and its look into the object's style entry; Cancel leaves the
// object as it was, the font and text colour included.
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace kp {

class CDrawObj;

// The lines of the text page's box: split at line ends; an empty line or one
// longer than 510 characters becomes a single space; at most 32 lines.
std::vector<std::string> TextPageLines(const QString& text);

// Runs the sheet modally; true on OK.
bool EditObjectProperties(QWidget* parent, CDrawObj& obj);

}  // namespace kp
