#pragma once
// Reading the update information file that the maker publishes: an XML-like text with the
// elements PROGRAM_VERSION (three numbers separated by dots) and, optionally,
// PROGRAM_CHANGE_INFO (free text). There is no nesting, no attribute, no entity and no comment
// handling: the first occurrence of a tag wins, and contents are used exactly as written.

#include <string>
#include <string_view>

inline constexpr const char* kVersionElement = "PROGRAM_VERSION";
inline constexpr const char* kChangeElement = "PROGRAM_CHANGE_INFO";

// Finds "<name>" ... "</name>" (names compared ignoring case): 1 with value viewing the text
// between the tags and next the offset right after the closing tag. A closing tag before the
// opening one, or only one of the two, is not found. With neither, the empty tag "<name />"
// counts: value is empty and next lies right after it. 0 when nothing is found.
int FindXmlElement(std::string_view text, std::string_view name, std::string_view& value, std::size_t& next);

// The published version: one to four decimal numbers separated by dots, each of at most 32
// bits, with white space around them allowed; the first three are compared. An empty content
// counts as three fields of 0. Anything else (a sign, a letter, an empty field, a number too
// large) is malformed: valid is false, and the file is refused as if it had no version.
struct PublishedVersion {
    unsigned part[3] = {0, 0, 0};
    // The fields given, at most 3.
    int fields = 0;
    bool valid = false;
};
PublishedVersion ParsePublishedVersion(std::string_view content);

// What the update check needs of the whole body, read where the download ran: the version
// (valid when PROGRAM_VERSION is there and well formed) and the texts of the question, in UTF-8.
struct UpdateInformation {
    PublishedVersion version;
    // PROGRAM_VERSION's content as written.
    std::string versionText;
    // PROGRAM_CHANGE_INFO's content, empty when it is missing or empty.
    std::string changeText;
};
UpdateInformation ReadUpdateInformation(std::string_view body);

// The program's own version, "major.minor.build" as ShortVersion writes it; missing fields 0.
void ParseOwnVersion(const std::string& shortVersion, unsigned part[3]);

// Newer only on the fields the file gives: a major above ours; or the same major and, with two
// fields or more, a minor above ours; or the same major and minor and, with three fields, a
// build above ours.
bool IsNewerVersion(const unsigned own[3], const PublishedVersion& published);

// "A new version (<version>) is available", the changes when there are any, and the question.
std::string NewVersionQuestion(std::string_view versionText, std::string_view changeText);

// The file's text for display: UTF-8 stays as it is; anything else is read as Windows-1252,
// the code page such files have been written in.
std::string UpdateTextToUtf8(std::string_view text);
