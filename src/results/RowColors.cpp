/*
 * Picks a result row's background: the colour of its base kind where it has one, otherwise white
 * or the alternate by row number, so an unmarked row 3 gets the alternate.
 */
#include "results/RowColors.h"

#include "results/ListItemData.h"

RgbColor AlternateRowColor(size_t row, RgbColor alternate)
{
    return row % 2 == 1 ? alternate : kColorWhite;
}

std::optional<RgbColor> KindBackColor(uint64_t kind)
{
    switch (BaseRowKind(kind)) {
    case kRowKindMatch: return RgbColor{196, 240, 211};
    case kRowKindOneOfSeveral: return RgbColor{114, 209, 244};
    case kRowKindMessage: return RgbColor{255, 181, 181};
    default: return std::nullopt;
    }
}

RgbColor ResultRowBackColor(uint64_t kind, size_t row, RgbColor alternate)
{
    return KindBackColor(kind).value_or(AlternateRowColor(row, alternate));
}
