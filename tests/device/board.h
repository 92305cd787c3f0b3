// What the stand-in board says back.
#pragma once

#include <optional>
#include <string>

// The answer the board sends to a well-formed request frame, or nothing for
// a request that has no answer (the actions: capture_begin, capture_halt,
// head_supply_up, head_supply_down).
std::optional<std::string> answer_to(const std::string& request);
