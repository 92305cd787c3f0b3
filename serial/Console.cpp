// The console colour helper.
#include "Console.h"

#include <cstdio>

#include "win32_api.h"

// Changes the colour of later console output through the Win32 standard handle.
void setConsoleColour(uint16_t attribute) {
    fflush(stdout);
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attribute);
}
