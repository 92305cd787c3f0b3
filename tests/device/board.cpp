#include "board.h"

// The action commands are the only ones played so far, and none of them is
// answered.
std::optional<std::string> answer_to(const std::string&) { return std::nullopt; }
