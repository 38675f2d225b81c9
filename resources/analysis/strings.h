#pragma once
// String table of the analysis application: id -> English text (UTF-8). Command prompts hold the
// status-bar text and, after a line break, the tooltip. The localisation service takes this table
// as the English resources (LangRegisterStrings) and translates from it.
#include <map>
#include <string>

namespace kp::analysis::res {

const std::map<unsigned, std::string>& StringTable();

}  // namespace kp::analysis::res
