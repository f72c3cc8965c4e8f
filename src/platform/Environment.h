#pragma once
// Environment variables inside settings that name programs, the way "%VAR%" is written
// elsewhere: "$VAR" and "${VAR}".

#include <string>
#include <string_view>

namespace platform {

// One pass over text: "$NAME" (a letter or "_", then letters, digits and "_") and "${NAME}"
// become the variable's value. A variable that is not set, and any "$" that starts no name,
// stay as written, so that a typing error shows in the path that the user is told about.
// Values are inserted as they are; nothing in them is expanded again.
std::string ExpandEnvironmentVariables(std::string_view text);

} // namespace platform
