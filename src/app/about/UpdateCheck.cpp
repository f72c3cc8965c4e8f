/*
 * Carries an update check from the source's addresses to the box the user sees. The download step
 * copies the source's limits into a CHttpGet, fetches and parses the body, and returns everything
 * by value without showing a box. The answering step works from that result and the program's own
 * version alone, which lets the two run on different threads. CheckForUpdate chains them on one
 * thread.
 */
#include "app/about/UpdateCheck.h"

#include "platform/ModuleLoader.h"
#include "support/BuildSettings.h"
#include "support/VersionInfo.h"

namespace {
// ShortVersion's result lived in a buffer of 64 characters.
constexpr std::size_t kShortVersionSize = 64;
} // namespace

UpdateSource::UpdateSource() : host(VEMORIN_UPDATE_HOST)
{ }

std::string UpdateInformationAddress(const UpdateSource& source)
{
    return CompleteUpdateUrl(source.host + kUpdateInformationPath);
}

std::string UpdateDownloadAddress(const UpdateSource& source)
{
    return CompleteUpdateUrl(source.host + kUpdateDownloadPath);
}

int ReadOwnFileVersion(std::string& fileVersion)
{
    CVersionInfo info;
    if (!info.Load(platform::ExecutablePath()))
        return 0;
    return info.QueryString("FileVersion", fileVersion);
}

UpdateDownload DownloadUpdateInformation(const UpdateSource& source, const std::atomic<bool>* cancel)
{
    UpdateDownload download;
    download.http.connectTimeoutMs = source.connectTimeoutMs;
    download.http.totalTimeoutMs = source.totalTimeoutMs;
    download.http.lowSpeedBytesPerSecond = source.lowSpeedBytesPerSecond;
    download.http.lowSpeedSeconds = source.lowSpeedSeconds;
    download.http.maxBodyBytes = source.maxBodyBytes;
    // The flag is only pointed to, so it must outlive the transfer.
    download.http.cancel = cancel;
    std::string body;
    download.fetched = download.http.Fetch(UpdateInformationAddress(source), body);
    if (download.fetched)
        download.information = ReadUpdateInformation(body);
    return download;
}

int AnswerUpdateCheck(PromptOwner owner, const UpdateDownload& download, const std::string& ownFileVersion,
                      const UpdateSource& source)
{
    CPrompt& prompt = CPrompt::Current();
    if (!download.fetched) {
        // A cancelled download still returns 0, but without a box.
        if (!download.http.cancelled)
            download.http.ReportFailure(owner, download.http.lastError);
        return 0;
    }
    const UpdateInformation& information = download.information;
    // Checked before the comparison, since the version parts mean nothing unless the parse
    // succeeded.
    if (!information.version.valid) {
        prompt.MessageBox(owner, "Invalid update information file", "Error", MessageError);
        return 0;
    }
    std::string own;
    if (ShortVersion(ownFileVersion, own, kShortVersionSize)) {
        unsigned ownParts[3];
        ParseOwnVersion(own, ownParts);
        // Equal versions, or an own version that is ahead, fall through to the "up to date" box.
        if (IsNewerVersion(ownParts, information.version)) {
            const std::string question = NewVersionQuestion(information.versionText, information.changeText);
            // Only Yes opens the download; the check counts as answered whichever button is
            // chosen.
            if (prompt.MessageBox(owner, question, "Update", MessageInformationYesNo) == kIdYes)
                prompt.OpenDocument(owner, UpdateDownloadAddress(source), std::string());
            return 1;
        }
    }
    prompt.MessageBox(owner, "Your software is up to date", "Information", MessageInformation);
    return 1;
}

int CheckForUpdate(PromptOwner owner, const UpdateSource& source)
{
    std::string own;
    // Read first, so a program without readable version data returns 0 before any network traffic
    // or box.
    if (!ReadOwnFileVersion(own))
        return 0;
    return AnswerUpdateCheck(owner, DownloadUpdateInformation(source), own, source);
}
