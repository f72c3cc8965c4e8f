#pragma once
// Text from outside (file names above all) made safe to show on a terminal and to keep on one
// line: a name may hold escape sequences that move the cursor, retitle the window or worse
// when printed raw, and a line break that would split a record in two. The window's list and
// title show names in the same form, so that a name reads alike in both programs.

#include <string>
#include <string_view>

// Control characters (C0, DEL and C1), bytes that are not UTF-8 and the backslash itself
// become "\xHH" (the backslash "\\"), one escape per byte; every other character is kept.
// printf '%b' turns the result back into the original bytes.
std::string TerminalSafe(std::string_view text);

// A message for standard error: its line breaks (a message box's "\r\n") become spaces, the
// rest is made TerminalSafe.
std::string MessageLine(std::string_view text);
