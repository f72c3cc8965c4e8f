#pragma once
// libmagic's text test, worked out here from the bytes instead of being asked of libmagic in two
// passes of their own: what its text-only pass describes (character code, line terminators,
// long lines, escapes) and what its MIME-encoding pass prints. The steps, tables and limits are
// libmagic's (encoding.c and ascmagic.c of file 5.44), so that the answers are the same byte for
// byte; a pass of libmagic costs many times more, most of it in buffers it allocates and clears.

#include "TextClass.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lm64 {

struct TextTestLimits {
    size_t encodingMax; // libmagic's MAGIC_PARAM_ENCODING_MAX: the bytes its encoding test reads
    size_t bytesMax; // its MAGIC_PARAM_BYTES_MAX: the bytes it reads of a file
};

// data: the first bytes of the item, as many as libmagic's text test reads of it. scratch holds
// the decoded characters between calls, so that no call allocates once it has grown.
TextClass TextTestOf(const unsigned char* data, size_t size, const TextTestLimits& limits,
                     std::vector<uint32_t>& scratch);

} // namespace lm64
