#pragma once
// libmagic builds its answer in a buffer of its cookie and, unless MAGIC_RAW is set, hands out
// a printable copy in which every unprintable character is written in octal. In that copy the
// separator of two matches ("\n- ", printed "\012- ") and a tag of the database ("\001...\002")
// read exactly like the same characters printed out of a file (a script whose first line says
// "\012- PNG image data"). In the buffer they do not: libmagic writes text taken from the file
// in octal before it joins the buffer, so that raw control characters there come from libmagic
// and the database alone.

#include <optional>
#include <string>

namespace lm64 {

// The buffer behind a printable answer that libmagic has just handed out, read where the
// cookie of the libmagic this library is built for holds it. Trusted only when the printable
// copy found beside it is this very answer and the buffer turns into it character for
// character; nullopt otherwise (another layout, or a raw answer).
std::optional<std::string> AssembledAnswer(void* inner, const char* answer);

} // namespace lm64
