#pragma once
// What the user's regional settings say, as the environment's locale names them (LC_ALL, then
// the category's own variable, then LANG).

#include <string>

namespace platform {

// The local currency symbol of the user's monetary locale ("€", "$", "kr") in UTF-8, whatever
// the locale's own character set. Empty when the locale is not installed or has none.
std::string CurrencySymbol();

} // namespace platform
