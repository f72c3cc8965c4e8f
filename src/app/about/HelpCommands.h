#pragma once
// The help menu's entries that hand something to the desktop: the help file in the browser, a
// prepared bug-report mail in the mail client, and the donation page of the payment service.
// Each returns at once; a handler that fails later shows the entry's error box then.

#include "support/Prompt.h"

#include <string>

// An HTML file shipped next to the program, which every desktop can show.
inline constexpr const char* kHelpFileName = "Vemorin.html";
inline constexpr const char* kHelpFailureText = "Error opening help file Vemorin.html";
inline constexpr const char* kMailFailureText = "Error launching default mail client";

// The help file beside the program (the build folder), else the installed one in the help folder
// relative to the program's (VEMORIN_HELP_DIR_FROM_BINDIR); when neither exists, the one beside
// the program.
std::string HelpFilePath();
// Opens helpFile in the browser; a missing file shows the error box at once. 1 when handed over.
int OpenHelp(PromptOwner owner, const std::string& helpFile = HelpFilePath());

// "mailto:" address of a bug report for the program's version (empty when unknown).
std::string BugReportAddress(const std::string& version);
// The version ShortVersion gives for the running program's "ProductVersion", empty when unknown.
std::string OwnShortProductVersion();
int SendBugReport(PromptOwner owner);

// "&currency_code=EUR" when the symbol is the euro sign alone, else "&currency_code=USD".
std::string CurrencyParameter(const std::string& currencySymbol);
// The checkout address of the donation, in the currency of the given symbol.
std::string DonationAddress(const std::string& currencySymbol);
// Opens DonationAddress for the user's own currency symbol; 0 when it could not be handed over
// at once (its box shown). The box's title is "Error", over owner.
int Donate(PromptOwner owner);
std::string DonationFailureText();
