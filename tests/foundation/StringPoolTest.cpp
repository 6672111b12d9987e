// The string pool: counts, the shared empty text, the value type, concurrent use and the
// releases it ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/StringPool.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

TEST(StringPoolTest, AcquireAndRelease)
{
    // The same text built two ways gives the same handle, and each acquire adds one to its count.
    PooledHandle first = AcquirePooledString("pool:acquire");
    PooledHandle second = AcquirePooledString(std::string("pool:") + "acquire");
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetPooledStringCount(first), 2u);
    EXPECT_EQ(PooledText(first), "pool:acquire");
    EXPECT_TRUE(PooledStringEquals("pool:acquire", first));

    // Released to 0 the entry stays, and the same text reuses it.
    ReleasePooledString(first);
    ReleasePooledString(second);
    EXPECT_EQ(GetPooledStringCount(first), 0u);
    size_t entries = GetStringPoolSize();
    EXPECT_EQ(AcquirePooledString("pool:acquire"), first);
    EXPECT_EQ(GetPooledStringCount(first), 1u);
    EXPECT_EQ(GetStringPoolSize(), entries);

    // A release too many is ignored.
    ReleasePooledString(first);
    // This release finds the count at 0 and leaves it there. The null release after it is also
    // ignored.
    ReleasePooledString(first);
    EXPECT_EQ(GetPooledStringCount(first), 0u);
    ReleasePooledString(nullptr);
}

// The empty text maps to one shared handle whose count stays 0. Acquiring, releasing and copying
// it never add an entry.
TEST(StringPoolTest, EmptyTextIsNeverCounted)
{
    size_t entries = GetStringPoolSize();
    PooledHandle empty = AcquirePooledString("");
    EXPECT_EQ(empty, GetEmptyPooledString());
    EXPECT_EQ(GetPooledStringCount(empty), 0u);
    ReleasePooledString(empty);
    PooledHandle copy = nullptr;
    CopyPooledString(empty, copy);
    EXPECT_EQ(copy, empty);
    EXPECT_EQ(GetStringPoolSize(), entries);
}

TEST(StringPoolTest, CopyAssignDestroy)
{
    PooledHandle a = AcquirePooledString("pool:copy");
    PooledHandle b = AcquirePooledString("pool:other");
    CopyPooledString(a, a); // onto the same entry: unchanged
    EXPECT_EQ(GetPooledStringCount(a), 1u);
    // Copying a onto b releases b's old text and adds a holder to a, which is why "pool:other" has
    // a single holder just below.
    CopyPooledString(a, b);
    EXPECT_EQ(b, a);
    EXPECT_EQ(GetPooledStringCount(a), 2u);
    {
        PooledString other("pool:other"); // its only holder now
        EXPECT_EQ(GetPooledStringCount(other.handle()), 1u);
    }

    // Assigning new text releases what b held, which was a's entry, so a's count drops back to 1.
    AssignPooledString(b, "pool:assigned");
    EXPECT_EQ(PooledText(b), "pool:assigned");
    EXPECT_EQ(GetPooledStringCount(a), 1u);

    std::pair<PooledHandle, PooledHandle> pair{a, b};
    // counted keeps b's handle so that its count can still be read after the pair has been reset.
    PooledHandle counted = b;
    ReleasePooledPair(pair);
    EXPECT_EQ(pair.first, GetEmptyPooledString());
    EXPECT_EQ(GetPooledStringCount(a), 0u);
    EXPECT_EQ(GetPooledStringCount(counted), 0u);
    DestroyPooledString(pair.second);
    EXPECT_EQ(pair.second, GetEmptyPooledString());
}

// A copy adds a holder, a move does not and leaves the source empty, assigning text releases the
// old entry, and assigning another instance adds a holder. When all three go out of scope the
// count is back to 0.
TEST(StringPoolTest, ValueType)
{
    PooledHandle handle;
    {
        PooledString a("pool:value");
        handle = a.handle();
        PooledString b = a;
        EXPECT_EQ(GetPooledStringCount(handle), 2u);
        PooledString c = std::move(b);
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(GetPooledStringCount(handle), 2u);
        c = "pool:value2";
        EXPECT_EQ(GetPooledStringCount(handle), 1u);
        c = a;
        EXPECT_EQ(c, a);
        EXPECT_EQ(c, "pool:value");
        EXPECT_EQ(GetPooledStringCount(handle), 2u);
    }
    EXPECT_EQ(GetPooledStringCount(handle), 0u);

    // Keys order by unsigned bytes.
    std::map<PooledString, int> map{{PooledString("\xC3\xA9"), 2}, {PooledString("z"), 1}, {PooledString(""), 0}};
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"", "z", "\xC3\xA9"}));
}

// Four threads each run 100000 rounds. Even rounds use the shared text and odd rounds use texts[t
// % 3], so threads 0 and 3 share "pool:t0". Every round gives back everything it took, so at the
// end held is the only holder of the shared text.
TEST(StringPoolTest, ConcurrentUse)
{
    const char* texts[] = {"pool:t0", "pool:t1", "pool:t2", "pool:shared"};
    PooledString held("pool:shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100000; ++i) {
                PooledHandle h = AcquirePooledString(texts[i % 2 == 0 ? 3 : t % 3]);
                PooledHandle copy = GetEmptyPooledString();
                CopyPooledString(h, copy);
                ReleasePooledString(h);
                DestroyPooledString(copy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(GetPooledStringCount(held.handle()), 1u);
    for (int t = 0; t < 3; ++t) {
        PooledString probe(texts[t]); // its only holder
        // All the worker holds on this text are gone, so the probe is its only holder.
        EXPECT_EQ(GetPooledStringCount(probe.handle()), 1u) << texts[t];
    }
}

TEST(StringPoolTest, EmptyingForTestsNeedsEveryCountAtZero)
{
    {
        PooledString held("pool:held");
        // Emptying refuses while any count is above 0, and it leaves the held entry untouched.
        EXPECT_FALSE(EmptyStringPoolForTests());
        EXPECT_EQ(GetPooledStringCount(held.handle()), 1u);
    }
    // Other tests of this run may have left counted entries behind only if they leak.
    EXPECT_TRUE(EmptyStringPoolForTests());
    EXPECT_EQ(GetStringPoolSize(), 0u);
}

TEST(StringPoolTest, ReleasesTheCountsCannotTake)
{
    TempDir dir;
    ScopedEnv logDir("QUORVALE_LOG_DIR", dir.Path().c_str());
    // Logging is turned off first so that it starts again writing into the folder set just above.
    DisableLogging();
    EnableLogging(LOG_ERRORS);

    // Below 0: the count stays 0 and one line tells of the fault.
    PooledHandle handle = AcquirePooledString("pool:below-zero");
    ReleasePooledString(handle);
    // This second release is the one that would go below zero.
    ReleasePooledString(handle);
    EXPECT_EQ(GetPooledStringCount(handle), 0u);
    // Logging is turned off before the file is read, so the file is read only after all logging
    // has stopped.
    DisableLogging();
    std::ifstream in(dir.Path() / "Kelvor.log");
    std::stringstream log;
    log << in.rdbuf();
    std::string text = log.str();
    EXPECT_NE(text.find("pool:below-zero"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

    // A handle the pool never made is not followed.
    PooledEntry stranger{"pool:stranger", 7};
    ReleasePooledString(&stranger);
    EXPECT_EQ(stranger.second, 7u);
    EXPECT_EQ(GetPooledStringCount(&stranger), 0u);
    PooledHandle target = GetEmptyPooledString();
    CopyPooledString(&stranger, target);
    EXPECT_EQ(target, GetEmptyPooledString());
    EXPECT_EQ(stranger.second, 7u);

    // After the pool was emptied, old handles change nothing.
    ASSERT_TRUE(EmptyStringPoolForTests());
    // After the pool was emptied, handle refers to no pool entry, so this release and the destroy
    // below change nothing and the size stays 0.
    ReleasePooledString(handle);
    PooledHandle copy = handle;
    DestroyPooledString(copy);
    EXPECT_EQ(GetStringPoolSize(), 0u);
}
