#pragma once
// Archives for the tests, made with the real tools (zip, tar, 7z, cpio...) in a test's folder:
// a picture, a shell script and a zip holding both, packed in the format asked for.

#include <string>
#include <vector>

class CTempFolder;

// The tool is on PATH.
bool HaveTool(const std::string& tool);
// Runs a shell command in folder; its exit status (-1 when it could not run).
int RunIn(const std::string& folder, const std::string& command);

// The members every sample archive holds, in the order the tools are given them.
inline constexpr const char* kSamplePicture = "picture.png";
inline constexpr const char* kSampleScript = "run.sh";
inline constexpr const char* kSampleInnerZip = "inner.zip";
inline constexpr const char* kSampleScriptText = "#!/bin/sh\necho \"inside an archive\"\n";
// Writes picture.png, run.sh and inner.zip (picture.png and run.sh) into folder; false when
// zip is missing or failed.
bool WriteSampleMembers(const std::string& folder);
