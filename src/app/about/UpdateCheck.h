#pragma once
// "Check for update": the update information is downloaded from the maker's web host, its
// published version compared with the program's own, and the user told that the program is up
// to date or asked whether to open the download of the new release in the browser.
//
// The download blocks its thread for as long as the server takes, and reads the answer there
// too, so the desktop program runs DownloadUpdateInformation on a thread of its own and
// answers on the interface thread, which never sees the body:
//     std::string own;  if (!ReadOwnFileVersion(own)) return;      // interface thread
//     UpdateDownload d = DownloadUpdateInformation(source, &cancel); // any thread
//     AnswerUpdateCheck(owner, d, own, source);                     // interface thread

#include "app/about/HttpGet.h"
#include "app/about/UpdateInformation.h"
#include "support/Prompt.h"

#include <atomic>
#include <cstddef>
#include <string>

inline constexpr const char* kUpdateInformationPath = "/Vemorin/Vemorin.xml";
inline constexpr const char* kUpdateDownloadPath = "/exe/Vemorin_bin.zip";
// The file is a few hundred bytes; a longer answer is no update information.
inline constexpr std::size_t kUpdateInformationMaxBytes = std::size_t(1) << 20;

struct UpdateSource {
    // The web host with its scheme (VEMORIN_UPDATE_HOST, a build setting, by default).
    std::string host;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // A server that sends less than 100 bytes a second for 10 seconds (a drip, or a stall
    // after the headers) is given up before the total timeout; a live one sends the whole
    // file in far less.
    long lowSpeedBytesPerSecond = 100;
    long lowSpeedSeconds = 10;
    std::size_t maxBodyBytes = kUpdateInformationMaxBytes;

    UpdateSource();
};

std::string UpdateInformationAddress(const UpdateSource& source);
std::string UpdateDownloadAddress(const UpdateSource& source);

// The "FileVersion" of the running program's version data; 0 when it cannot be read.
int ReadOwnFileVersion(std::string& fileVersion);

// The download and what was read of its body (which is not kept).
struct UpdateDownload {
    int fetched = 0;
    CHttpGet http;
    UpdateInformation information;
};
UpdateDownload DownloadUpdateInformation(const UpdateSource& source, const std::atomic<bool>* cancel = nullptr);

// The boxes: the download's failure (none for a cancelled one), "Invalid update information
// file" (no version, or a malformed one), the question about the newer version (Yes opens the download address), or "Your
// software is up to date". 1 when an answer was shown, 0 on failure.
int AnswerUpdateCheck(PromptOwner owner, const UpdateDownload& download, const std::string& ownFileVersion,
                      const UpdateSource& source);

// The whole command on the calling thread, which it blocks during the download.
int CheckForUpdate(PromptOwner owner, const UpdateSource& source = UpdateSource());
