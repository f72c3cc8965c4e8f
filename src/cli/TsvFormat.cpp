/*
 * Builds a header and one line per row, whose fields must keep the order of the header's names.
 */
#include "cli/TsvFormat.h"

#include "support/TerminalText.h"

std::string CTsvFormat::Begin()
{
    return std::string("path\tname\tkind\tdescription\tmime\textensions\tmime_encoding\tcharset\tline_endings\t"
                       "match\tmatches") +
           end_;
}

std::string CTsvFormat::Row(const CliRow& row)
{
    std::string line;
    for (const std::string* field : {&row.path, &row.name}) {
        line += TerminalSafe(*field);
        line += '\t';
    }
    // Added unescaped, so a kind must hold no tab or line break.
    line += row.kind;
    for (const std::string* field :
         {&row.description, &row.mime, &row.extensions, &row.mimeEncoding, &row.charset, &row.lineEndings}) {
        line += '\t';
        line += TerminalSafe(*field);
    }
    line += '\t';
    // Outside every-match mode both fields are empty, but the tab between them keeps the column
    // count equal to the header's.
    if (allMatches_)
        line += std::to_string(row.match) + '\t' + std::to_string(row.matches);
    else
        line += '\t';
    return line + end_;
}
