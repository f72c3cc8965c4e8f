#pragma once
// Texts that a rule of libmagic's binary tests also describes, with no MIME type or extension of
// its own: libmagic's MIME and extension passes then go on to its text tests, whose rules name
// what the text is.

#include <string>

// A C header with "MAP " at offset 208, the mark of a CCP4 electron density map: described as
// that map, its MIME type is the C rules' text/x-c.
std::string CHeaderWithMapMark();
// SubRip subtitles in UTF-32 behind a byte-order mark: described as Unicode text by the
// byte-order mark's rule, application/x-subrip with the extension srt by the subtitle rules.
std::string Utf32Subtitles(bool bigEndian);
