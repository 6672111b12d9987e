// The converter's pages of the sample movies, byte for byte against tests/data/swf.
#include <gtest/gtest.h>

#include "SwfSamples.h"
#include "SwfTestSupport.h"
#include "support/FileBytes.h"

namespace {

std::string Golden(const std::string& name)
{
    // The expected page for a sample is the .htm file of the same name under the swf test data
    // folder.
    return ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/swf/" + name + ".htm");
}

TEST(SwfGoldenTest, SamplePages)
{
    for (const swf::GoldenMovie& sample : swf::GoldenMovies()) {
        SCOPED_TRACE(sample.name);
        std::string expected = Golden(sample.name);
        // Stops this sample here if the expected page is empty, rather than comparing against it.
        ASSERT_FALSE(expected.empty());
        std::string page;
        std::string messages;
        bool converted = false;
        // A sample marked hook is converted with the checker's hook and lists, and any other with
        // the plain converter. Both feed the same three checks.
        if (sample.hook) {
            swf::HookConverter converter;
            swf::UseCheckerLists(converter);
            converted = converter.Run(sample.movie);
            page = converter.page;
            messages = converter.messages;
        } else {
            swf::PlainConverter converter;
            converted = converter.Run(sample.movie);
            page = converter.page;
            messages = converter.messages;
        }
        EXPECT_TRUE(converted);
        EXPECT_EQ(messages, "");
        EXPECT_EQ(page, expected);
    }
}

} // namespace
