#include "cli/FileStyleFormat.h"

#include "support/TerminalText.h"

std::string CFileStyleFormat::AnswerOf(const CliRow& row) const
{
    // A message is the answer to every question, as file gives it; so is a text check.
    if (row.isMessage || row.isTextCheck)
        return row.description;
    switch (answer_) {
    case LineAnswer::MimeType: return row.mime;
    case LineAnswer::MimeEncoding: return row.mimeEncoding;
    case LineAnswer::Mime: return row.mimeEncoding.empty() ? row.mime : row.mime + "; charset=" + row.mimeEncoding;
    case LineAnswer::Extension: return row.extensions.empty() ? "???" : row.extensions;
    default: return row.description;
    }
}

std::string CFileStyleFormat::Row(const CliRow& row)
{
    std::string answer = AnswerOf(row);
    if (row.isPeResource)
        answer = "PE resource: " + answer;
    else if (row.isTextCheck)
        answer = "text check: " + answer;
    if (namesExpected_)
        answer += " [expected: " + (row.extensions.empty() ? std::string("???") : row.extensions) + "]";
    // file names standard input so; "-" could be a file of that name. A path given as "-" is
    // always standard input, so a member whose archive is "-" is one of standard input's.
    const std::string path = row.fromStdin        ? std::string("/dev/stdin")
                             : row.archive == "-" ? "/dev/stdin" + row.path.substr(1)
                                                  : row.path;
    if (nul_) {
        std::string record = brief_ ? std::string() : path + '\0';
        record += answer;
        record += '\0';
        return record;
    }
    return (brief_ ? std::string() : TerminalSafe(path) + ": ") + TerminalSafe(answer) + "\n";
}
