/*
 * Maps the output options to the object that writes the rows.
 */
#include "cli/RowFormat.h"

#include "cli/FileStyleFormat.h"
#include "cli/JsonFormat.h"
#include "cli/TsvFormat.h"

std::unique_ptr<CRowFormat> MakeRowFormat(const CliOptions& o)
{
    switch (o.format) {
    case OutputFormat::FileStyle:
        return std::make_unique<CFileStyleFormat>(o.answer, o.brief, o.nulSeparated, o.mismatch);
    // The array form takes no NUL terminator, as its objects are separated by commas.
    case OutputFormat::Json: return std::make_unique<CJsonFormat>(false, o.allMatches, false);
    case OutputFormat::Jsonl: return std::make_unique<CJsonFormat>(true, o.allMatches, o.nulSeparated);
    case OutputFormat::Tsv: return std::make_unique<CTsvFormat>(o.allMatches, o.nulSeparated);
    // Null tells CRowStream to collect the rows in the list instead.
    default: return nullptr;
    }
}
