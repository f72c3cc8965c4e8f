#include "app/OptionsSave.h"

#include "settings/AppOptions.h"

#include <cerrno>
#include <cstring>

std::string OptionsSaveFailureText(const std::string& filePath, int error)
{
    return "The options could not be saved to " + filePath + ":\r\n" + std::strerror(error != 0 ? error : EIO) + ".";
}

int SaveOptions(const AppOptions& options, const std::string& filePath, PromptOwner owner)
{
    if (filePath.empty())
        return 1;
    int error = 0;
    if (options.Save(filePath, &error))
        return 1;
    CPrompt::Current().MessageBox(owner, OptionsSaveFailureText(filePath, error), nullptr, MessageError);
    return 0;
}
