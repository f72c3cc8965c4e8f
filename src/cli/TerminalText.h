#pragma once
// Text from outside (file names above all) made safe to show on a terminal: a name may hold
// escape sequences that move the cursor, retitle the window or worse when printed raw.

#include <string>
#include <string_view>

// Control characters (C0, DEL and C1), bytes that are not UTF-8 and the backslash itself
// become "\xHH" (the backslash "\\"), one escape per byte; every other character is kept.
std::string TerminalSafe(std::string_view text);
