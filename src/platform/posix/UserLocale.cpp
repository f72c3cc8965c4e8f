/*
 * Reads the currency symbol of the user's monetary locale and returns it as UTF-8. The symbol and
 * the name of its encoding come from the same locale object, so the process's own character set
 * plays no part. A locale that can not be opened or a failed conversion gives an empty string.
 */
#include "platform/UserLocale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace platform {

namespace {

std::string ToUtf8(const char* text, const char* codeset)
{
    if (!codeset || !*codeset || strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return text;
    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string();
    std::string input(text);
    std::string output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // A full output buffer also ends here, and partial text is dropped.
    if (converted == static_cast<size_t>(-1))
        return std::string();
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace

std::string CurrencySymbol()
{
    // "" takes the category's locale from the environment, as setlocale does, without changing
    // the locale of the process.
    locale_t locale = newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return std::string();
    const std::string symbol = ToUtf8(nl_langinfo_l(CURRENCY_SYMBOL, locale),
                                      nl_langinfo_l(_NL_MONETARY_CODESET, locale));
    // The strings from nl_langinfo_l belong to the locale, so it is freed only after ToUtf8 has
    // copied them.
    freelocale(locale);
    return symbol;
}

} // namespace platform
