// The memo of resource payloads: what it gives back, for which bytes and options, and how much
// it keeps.

#include "engine/ResourceMemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stores event lists in a fresh CResourceMemo and looks them up again, to pin down when a lookup
// succeeds and when storing is refused. The parameterised test remembers two payloads under
// different options, then tries one Lookup against both and compares the returned events field by
// field. The two plain tests use the same Remember and Find pair to cover clearing and the size
// limits.
const std::vector<PayloadEvent> kText = {{PayloadEvent::Match, 0, "text/plain", "ASCII text", "us-ascii"}};
const std::vector<PayloadEvent> kTwoMatches = {
    {PayloadEvent::Match, 0, "", "Vemorin sample, strong entry", "binary"},
    {PayloadEvent::Match, 1, "application/x-vemorin-middle", "Vemorin sample", "binary"}};

struct Lookup {
    const char* name;
    std::string payload;
    IdentifyOptions options;
    bool found;
};

// GoogleTest finds this overload through the namespace of Lookup, so the two must stay together;
// without it a failure would dump the raw bytes of the struct.
void PrintTo(const Lookup& lookup, std::ostream* out)
{
    *out << lookup.name;
}

class ResourceMemoLookup : public ::testing::TestWithParam<Lookup> { };

// Only the same bytes under the same options give the counts back; a payload of the same size
// or the same start is another payload.
TEST_P(ResourceMemoLookup, FindsOnlyTheSameBytesUnderTheSameOptions)
{
    CResourceMemo memo;
    // The explicit length keeps the embedded NUL: 12 bytes of text, the NUL and 4 more make 17.
    // The payload stored next equals the first 12 bytes of this one, so comparing a prefix alone
    // would mix them up.
    memo.Remember(std::string("plain words\n\0tail", 17), 0, kText);
    memo.Remember("plain words\n", DisplayAllMatch, kTwoMatches);
    std::vector<PayloadEvent> events;
    EXPECT_EQ(memo.Find(GetParam().payload, GetParam().options, events), GetParam().found);
    if (GetParam().found) {
        // The options alone identify the stored list, because each of the two Remember calls used
        // a different value.
        const std::vector<PayloadEvent>& wanted = GetParam().options ? kTwoMatches : kText;
        ASSERT_EQ(events.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            EXPECT_EQ(events[i].kind, wanted[i].kind);
            EXPECT_EQ(events[i].index, wanted[i].index);
            EXPECT_EQ(events[i].mimeType, wanted[i].mimeType);
            EXPECT_EQ(events[i].description, wanted[i].description);
            EXPECT_EQ(events[i].encoding1, wanted[i].encoding1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Payloads, ResourceMemoLookup,
                         ::testing::Values(Lookup{"SameBytes", std::string("plain words\n\0tail", 17), 0, true},
                                           Lookup{"SameBytesOtherOptions", std::string("plain words\n\0tail", 17),
                                                  DisplayAllMatch, false},
                                           Lookup{"OneByteOther", std::string("plain words\n\0tall", 17), 0, false},
                                           Lookup{"SameStart", "plain words\n", 0, false},
                                           Lookup{"SameStartItsOwnOptions", "plain words\n", DisplayAllMatch, true},
                                           Lookup{"Empty", "", 0, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ResourceMemo, ClearForgetsEveryPayload)
{
    CResourceMemo memo;
    memo.Remember("plain words\n", 0, kText);
    memo.Clear();
    std::vector<PayloadEvent> events;
    EXPECT_FALSE(memo.Find("plain words\n", 0, events));
}

// A large payload is not kept, and once the memo holds its capacity, no further one is.
TEST(ResourceMemo, KeepsNoMoreThanItsBounds)
{
    CResourceMemo memo;
    std::vector<PayloadEvent> events;
    const std::string large(CResourceMemo::kLargestPayload + 1, 'x');
    memo.Remember(large, 0, kText);
    EXPECT_FALSE(memo.Find(large, 0, events));

    // Exactly the limit must still be kept, while the payload above, one byte longer, must not.
    std::string payload(CResourceMemo::kLargestPayload, 'a');
    const size_t fitting = CResourceMemo::kCapacity / payload.size();
    for (size_t i = 0; i < fitting; ++i) {
        // The index is spelled in base 26 over two letters, so 27 gives "bb" and payloads stay
        // distinct up to 676 of them. A repeat would be found without showing that anything new
        // was stored.
        payload[0] = static_cast<char>('a' + i % 26);
        payload[1] = static_cast<char>('a' + i / 26);
        memo.Remember(payload, 0, kText);
        ASSERT_TRUE(memo.Find(payload, 0, events)) << i;
    }
    memo.Remember("one more\n", 0, kText);
    EXPECT_FALSE(memo.Find("one more\n", 0, events));
}

} // namespace
