// Helpers of the object-stream tests: where their files lie and the check of the golden graph;
// the document helpers they share with other suites are in support/ObjStreamDocs.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PersistentTestClasses.h"
#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "support/FileBytes.h"
#include "support/ObjStreamDocs.h"
#include "support/TempDir.h"

namespace objstream_test {

// Checked-in files of the object-stream tests, under the directory the build passes as
// QV_TEST_DATA_DIR.
inline std::string DataPath(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/objstream/" + name;
}

// The fuzz target's seed files in the source tree. The golden tests require these seeds to match
// the expected bytes too.
inline std::string SeedPath(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_objstream/" + name;
}

// Checks a graph read back against MakeGoldenGraph's.
inline void ExpectGoldenGraph(const TstB& b)
{
    // A fresh graph from MakeGoldenGraph is the reference, and the fields are compared one by one.
    auto expected = MakeGoldenGraph();
    EXPECT_EQ(b.byteValue, expected->byteValue);
    EXPECT_EQ(b.int16Value, expected->int16Value);
    EXPECT_EQ(b.int32Value, expected->int32Value);
    EXPECT_EQ(b.int64Value, expected->int64Value);
    EXPECT_EQ(b.fileTime, expected->fileTime);
    // raw is compared as exactly 4 bytes, not as a C string, so zero bytes inside it count.
    EXPECT_EQ(std::string(b.raw, b.raw + 4), std::string(expected->raw, expected->raw + 4));
    EXPECT_EQ(b.rect, expected->rect);
    EXPECT_EQ(b.text, expected->text);
    EXPECT_EQ(b.pooled, expected->pooled);
    EXPECT_EQ(b.bitmap, expected->bitmap);
    EXPECT_EQ(b.block, expected->block);
    EXPECT_EQ(b.map, expected->map);
    // Each ASSERT stops the check when an owned element is missing, before the dereferences below.
    ASSERT_EQ(b.owned.size(), 2u);
    ASSERT_TRUE(b.owned[0] && b.owned[1]);
    EXPECT_EQ(b.owned[0]->value, 5);
    EXPECT_EQ(b.owned[1]->value, 6);
    // ref, seen and the inner reference are compared as pointers, so they must point at the loaded
    // objects themselves, not at equal copies.
    EXPECT_EQ(b.owned[0]->ref, b.owned[1].get());
    EXPECT_EQ(b.owned[1]->ref, nullptr);
    EXPECT_EQ(b.seen, std::list<TstA*>{b.owned[1].get()});
    EXPECT_EQ(b.ref, b.owned[0].get());
    ASSERT_EQ(b.values.size(), 2u);
    EXPECT_EQ(b.values[0].number, 10);
    EXPECT_EQ(b.values[0].label, "text/html");
    // label and pooled were written as one pooled string, so both must read back as text/html.
    EXPECT_EQ(b.values[0].label, b.pooled); // one pool entry
    EXPECT_EQ(b.values[1].number, 11);
    EXPECT_EQ(b.values[1].label, "x");
}

} // namespace objstream_test
