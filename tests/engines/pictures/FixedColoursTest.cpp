// The fixed colour table and the nearest-colour lookup.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engines/pictures/FixedColours.h"

namespace {

// 0xRRGGBB to COLORREF.
constexpr uint32_t Ref(uint32_t rgb)
{
    // Swaps the outer bytes so the test can write colours as 0xRRGGBB but compare against the
    // table's COLORREF entries, for example 0x990033 gives low byte 0x99, green 0x00 and 0x33
    // moved up, which is 0x330099.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

} // namespace

TEST(FixedColoursTest, TableHoldsTheColoursInTheirOrder)
{
    const FixedColourArray& table = FixedColourTable();
    // 217 distinct entries means no colour appears twice, which the later round-trip of every
    // index through NearestFixedIndex depends on.
    EXPECT_EQ(std::set<uint32_t>(table.begin(), table.end()).size(), 217u);
    // The first 216 entries keep every channel on a multiple of 51, so each channel takes one of
    // the six levels 0, 51, ..., 255 and 6 x 6 x 6 = 216; index 216 lies outside that grid.
    for (int i = 0; i < 216; ++i)
        for (int shift : {0, 8, 16})
            EXPECT_EQ(((table[i] >> shift) & 0xFF) % 51, 0u) << i;

    const std::pair<int, uint32_t> samples[] = {
        {0, 0x990033},   {5, 0xCC3366},   {69, 0x3366CC},  {128, 0x009933}, {142, 0x006600}, {189, 0xFF9933},
        {201, 0xCC3333}, {210, 0xFFFFFF}, {212, 0x999999}, {215, 0x000000}, {216, 0xF5F5F5},
    };
    for (const auto& [index, rgb] : samples) {
        EXPECT_EQ(table[index], Ref(rgb)) << index;
        // FixedColourPixels holds the same colours as opaque 0xFFRRGGBB pixels, while the table
        // holds them byte-swapped, so both views are checked against one sample.
        EXPECT_EQ(FixedColourPixels()[index], 0xFF000000u | rgb) << index;
    }
    // White reads the same in either byte order, so no Ref is needed here.
    EXPECT_EQ(table[kWhiteIndex], 0xFFFFFFu);
}

TEST(FixedColoursTest, NearestIndex)
{
    // Each exact table colour must map back to its own index, which only works because the entries
    // are distinct.
    for (int i = 0; i < kFixedColourCount; ++i)
        EXPECT_EQ(NearestFixedIndex(FixedColourTable()[i]), i);

    // Off-grid colours: 0xF0F0F0 and 0xEEEEEE both fall to the extra grey at 216 rather than to a
    // grid entry, and 0xFEFFFF, one step from white, lands on the white entry 210.
    const std::pair<uint32_t, int> cases[] = {
        {0x00B03B, 128}, {0x007D08, 142}, {0x33E36E, 124}, {0xFFAA22, 189}, {0xDD2222, 201},
        {0xF0F0F0, 216}, {0xEEEEEE, 216}, {0xDDDDDD, 211}, {0xFEFFFF, 210},
    };
    for (const auto& [rgb, index] : cases)
        EXPECT_EQ(NearestFixedIndex(Ref(rgb)), index) << std::hex << rgb;
}

TEST(FixedColoursTest, ConstantTimeFormEqualsTheFullSearch)
{
    // Grey ramps and single-channel sweeps cover the channel edges, and a million random colours
    // from a fixed seed cover the rest with a repeatable run.
    std::vector<uint32_t> colours;
    for (uint32_t level = 0; level < 256; ++level) {
        colours.push_back(level * 0x010101);
        for (uint32_t other : {0u, 128u, 255u})
            for (int channel = 0; channel < 3; ++channel) {
                uint32_t colour = other * 0x010101;
                // Clears one channel of the background grey and puts the level there, for example
                // other 128, channel 1, level 7 gives 0x808080, then 0x800080, then 0x800780.
                colour &= ~(0xFFu << (channel * 8));
                colours.push_back(colour | level << (channel * 8));
            }
    }
    std::mt19937 random(20240601);
    for (int i = 0; i < 1000000; ++i)
        colours.push_back(random() & 0xFFFFFF);
    // The mismatches are counted rather than asserted one by one, so a disagreement reports a
    // single failure instead of up to a million.
    size_t mismatches = 0;
    for (uint32_t colour : colours)
        mismatches += NearestFixedIndex(colour) != NearestFixedIndexBySearch(colour);
    EXPECT_EQ(mismatches, 0u);
}
