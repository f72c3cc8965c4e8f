#pragma once
// Showing a failure the user must see: an error box, optionally with the system's text for an
// error code.

#include "support/Prompt.h"

#include <cstdint>
#include <string>

// An error box (title "Error", error icon, OK); returns the button code.
int ShowErrorBox(PromptOwner owner, const std::string& text);

// Shows prefix and the system's text for the calling thread's errno. Owner may be null.
int ReportLastError(const std::string& prefix, PromptOwner owner = nullptr);

// The same for a given errno value, without an owner.
int ReportErrorCode(const std::string& prefix, uint32_t code);

// The text both show: prefix, "\r\n" and the system's text, or "<prefix> Error 0x%08X" when the
// system has no text for the code; at most 511 characters.
std::string ErrorCodeText(const std::string& prefix, uint32_t code);
