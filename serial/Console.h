// The console's text colour: the one road to it from the frame protocol and
// the tools.
#pragma once

#include <cstdint>

enum : uint16_t {
    kColourBrightRed = 0x0C,
    kColourDarkGrey = 0x08,
};

// Flushes standard output, so text keeps the colour it was printed in, then
// sets the attribute on the standard output console. A console that is not
// one (output redirected) is left alone.
void setConsoleColour(uint16_t attribute);
