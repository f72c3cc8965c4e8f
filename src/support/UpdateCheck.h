#pragma once
// "Check for update": the update information is downloaded from the maker's web host, its
// published version compared with the program's own, and the user told that the program is up
// to date or asked whether to open the download of the new release in the browser.
//
// The download blocks its thread for as long as the server takes, so the desktop program runs
// DownloadUpdateInformation on a thread of its own and answers on the interface thread:
//     std::string own;  if (!ReadOwnFileVersion(own)) return;      // interface thread
//     UpdateDownload d = DownloadUpdateInformation(source, &cancel); // any thread
//     AnswerUpdateCheck(owner, d, own, source);                     // interface thread

#include "support/HttpGet.h"
#include "support/Prompt.h"

#include <atomic>
#include <string>

inline constexpr const char* kUpdateInformationPath = "/Vemorin/Vemorin.xml";
inline constexpr const char* kUpdateDownloadPath = "/exe/Vemorin_bin.zip";

struct UpdateSource {
    // The web host with its scheme (VEMORIN_UPDATE_HOST, a build setting, by default).
    std::string host;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;

    UpdateSource();
};

std::string UpdateInformationAddress(const UpdateSource& source);
std::string UpdateDownloadAddress(const UpdateSource& source);

// The "FileVersion" of the running program's version data; 0 when it cannot be read.
int ReadOwnFileVersion(std::string& fileVersion);

struct UpdateDownload {
    int fetched = 0;
    CHttpGet http;
    std::string body;
};
UpdateDownload DownloadUpdateInformation(const UpdateSource& source, const std::atomic<bool>* cancel = nullptr);

// The boxes: the download's failure (none for a cancelled one), "Invalid update information
// file", the question about the newer version (Yes opens the download address), or "Your
// software is up to date". 1 when an answer was shown, 0 on failure.
int AnswerUpdateCheck(PromptOwner owner, const UpdateDownload& download, const std::string& ownFileVersion,
                      const UpdateSource& source);

// The whole command on the calling thread, which it blocks during the download.
int CheckForUpdate(PromptOwner owner, const UpdateSource& source = UpdateSource());
