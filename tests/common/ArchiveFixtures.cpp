/*
 * Makes the sample archive members by driving shell tools through std::system and reducing each
 * run to an exit status. Folder and tool names are quoted on the way, while the command text given
 * to RunIn reaches the shell as it stands.
 */
#include "common/ArchiveFixtures.h"

#include "common/FileBytes.h"
#include "common/PeBuilder.h"

#include <cstdlib>
#include <sys/wait.h>

namespace {

// A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

bool HaveTool(const std::string& tool)
{
    return std::system(("command -v " + Quoted(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

int RunIn(const std::string& folder, const std::string& command)
{
    // The braces keep a list such as "a; b" wholly behind the cd, so no part runs in another
    // folder.
    const int status = std::system(("cd " + Quoted(folder) + " && { " + command + "; } >/dev/null 2>&1").c_str());
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

bool WriteSampleMembers(const std::string& folder)
{
    const std::vector<uint8_t> png = CPeBuilder::PngImage();
    if (!WriteBytes(folder + "/" + kSamplePicture, std::string(png.begin(), png.end())) ||
        !WriteBytes(folder + "/" + kSampleScript, kSampleScriptText))
        return false;
    return HaveTool("zip") &&
           RunIn(folder, std::string("zip -q -X ") + kSampleInnerZip + " " + kSamplePicture + " " + kSampleScript) == 0;
}
