#pragma once
// Cell colours of the results list as plain red, green and blue values, shared by the view and
// by the exports, which must show the same colours.

#include <cstddef>
#include <cstdint>
#include <optional>

struct RgbColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    friend constexpr bool operator==(const RgbColor&, const RgbColor&) = default;
};

inline constexpr RgbColor kColorWhite{255, 255, 255};
inline constexpr RgbColor kColorBlack{0, 0, 0};
inline constexpr RgbColor kDefaultAlternateRowColor{247, 247, 247};

// Even rows white, odd rows the alternate colour, so that long unclassified lists stay readable.
RgbColor AlternateRowColor(size_t row, RgbColor alternate = kDefaultAlternateRowColor);

// The background that marks a row kind, or none for kinds shown in the alternating colours
// (no match, database entries). The resource bit does not change the colour.
std::optional<RgbColor> KindBackColor(uint64_t kind);

// The background of a results row: its kind's colour, else the alternating one.
RgbColor ResultRowBackColor(uint64_t kind, size_t row, RgbColor alternate = kDefaultAlternateRowColor);
