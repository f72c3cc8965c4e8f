/*
 * Finds the help file and builds the mail and web addresses that the help menu passes to the
 * desktop through the current CPrompt. The address builders take the version or currency symbol as
 * a parameter and show nothing; the commands look those values up, open the result and turn the
 * outcome into 1 or 0.
 */
#include "app/about/HelpCommands.h"

#include "platform/ModuleLoader.h"
#include "platform/UserLocale.h"
#include "support/BuildSettings.h"
#include "support/Text.h"
#include "support/VersionInfo.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// The subject's part lived in a buffer of 256 characters; the checkout address in one of 1024.
constexpr std::size_t kSubjectCharacters = 255;
constexpr std::size_t kCheckoutCharacters = 1023;
constexpr std::size_t kVersionSize = 64;
constexpr const char* kEuroSign = "\xE2\x82\xAC";

} // namespace

std::string HelpFilePath()
{
    const std::string directory = platform::ExecutableDirectory();
    const std::string beside = directory + kHelpFileName;
    // Normalizing folds any ".." of the relative folder by text alone, without consulting the
    // disk.
    const std::string installed =
        std::filesystem::path(directory + VEMORIN_HELP_DIR_FROM_BINDIR "/" + kHelpFileName).lexically_normal().string();
    struct stat info { };
    // The installed file wins only if it exists and the one beside the program does not. With
    // neither present the path beside is returned, and OpenHelp then reports the failure.
    return stat(beside.c_str(), &info) != 0 && stat(installed.c_str(), &info) == 0 ? installed : beside;
}

int OpenHelp(PromptOwner owner, const std::string& helpFile)
{
    struct stat info { };
    // A folder or other non-regular file of that name counts as missing.
    if (stat(helpFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        CPrompt::Current().MessageBox(owner, kHelpFailureText, "Error", MessageError);
        return 0;
    }
    return CPrompt::Current().OpenDocument(owner, helpFile, kHelpFailureText) ? 1 : 0;
}

std::string OwnShortProductVersion()
{
    CVersionInfo info;
    std::string productVersion;
    std::string version;
    // Each step runs only if the one before succeeded, so version stays empty when the data cannot
    // be read.
    if (info.Load(platform::ExecutablePath()) && info.QueryString("ProductVersion", productVersion))
        ShortVersion(productVersion, version, kVersionSize);
    return version;
}

std::string BugReportAddress(const std::string& version)
{
    std::string address = "mailto:" VEMORIN_MAKER_MAIL "?subject=";
    // Only the subject is cut; the address before it and the body after it keep their full length.
    address += text::CutToCharacters("Vemorin " + version + " Bug Report", kSubjectCharacters);
    address += "&body=Please provide the most possible details about the bug, including the description of the "
               "problem itself.%0D%0APlease include any error messages you received.%0D%0AAll these details will "
               "be useful for a quicker bug correction%0D%0A%0D%0AThanks for the report%0D%0A";
    address += VEMORIN_MAIL_SIGNATURE;
    return address;
}

int SendBugReport(PromptOwner owner)
{
    return CPrompt::Current().OpenDocument(owner, BugReportAddress(OwnShortProductVersion()), kMailFailureText) ? 1 : 0;
}

std::string CurrencyParameter(const std::string& currencySymbol)
{
    // The whole string must equal the sign: "EUR", or the sign with a space, gives USD.
    return currencySymbol == kEuroSign ? "&currency_code=EUR" : "&currency_code=USD";
}

std::string DonationAddress(const std::string& currencySymbol)
{
    std::string address = "https://" VEMORIN_PAYMENT_HOST "/cgi-bin/webscr?cmd=_xclick&business=" VEMORIN_MAKER_MAIL;
    address += CurrencyParameter(currencySymbol);
    address += "&lc=EN&country=US&item_name=Donation%20for%20Vemorin&return=" VEMORIN_HOMEPAGE;
    return std::string(text::CutToCharacters(address, kCheckoutCharacters));
}

std::string DonationFailureText()
{
    return "Error Opening default browser.\r\nYou can make a donation going to " VEMORIN_WEB_SITE;
}

int Donate(PromptOwner owner)
{
    return CPrompt::Current().OpenDocument(owner, DonationAddress(platform::CurrencySymbol()), DonationFailureText())
               ? 1
               : 0;
}
