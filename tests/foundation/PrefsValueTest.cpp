// The setting value kinds and lists: reading and writing in the open settings key, what they
// make of stored values of other shapes, change tracking, and the key scopes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/PrefsList.h"
#include "foundation/PrefsValue.h"
#include "support/SettingsSandbox.h"

namespace {

// Tests the setting value kinds and lists on their own, outside CPrefs. Values act only on the
// innermost key scope opened by OpenPrefsKey, and they do nothing when no scope is open. Each test
// seeds or checks the store through the sandbox's separate connection, then loads or saves values
// inside a scope. A write scope acts as one transaction: a failed save or an exception rolls back
// everything the scope wrote. A save writes only values that changed since their last load or
// save.
const std::string kKey(kSettingsKeyPath);

class PrefsValueTest : public ::testing::Test {
protected:
    SettingsStore& Other() { return m_sandbox.Other(); }
    // Creates the key if it is missing, so the id is always usable for inspection.
    SettingsKeyId OtherKey(const std::string& path = kKey) { return Other().CreateKey(path); }

    SettingsSandbox m_sandbox;
};

// Appends whole pieces while the result stays within bytes, so the text never ends inside a
// multi-byte sequence. For example, a 10-byte piece with 102,400 bytes gives exactly 10,240
// pieces.
std::string Repeat(std::string_view piece, size_t bytes)
{
    std::string text;
    while (text.size() + piece.size() <= bytes)
        text += piece;
    return text;
}

} // namespace

TEST_F(PrefsValueTest, NothingHappensWithoutAnOpenKey)
{
    CPrefsLong number("PageTimeout", 5);
    CPrefsUtfStrList list("Blocked URL List", "Url");
    list.Add("a");
    // With no open key, Load and Save return 0 and do nothing: the default 5 stays and the store
    // never gets the key.
    EXPECT_EQ(number.Load(), 0u);
    EXPECT_EQ(number.Save(), 0u);
    EXPECT_EQ(list.Save(), 0u);
    EXPECT_EQ(number.Get(), 5);
    EXPECT_FALSE(Other().KeyExists(kKey));
}

TEST_F(PrefsValueTest, NamesIgnoreCaseAndNumbersKeepTheir32Bits)
{
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        // -1 is stored as the 32-bit pattern 0xFFFFFFFF and reads back as -1.
        CPrefsLong written("PageTimeout", -1);
        EXPECT_EQ(written.Save(), 0u);
        CPrefsUtfStr font("mapFontName", "Serif");
        font.Save();
        // Close reports the scope's result, 0 when the commit succeeds.
        EXPECT_EQ(scope.Close(), 0u);
    }
    CPrefsKeyScope scope = OpenPrefsKey("");
    CPrefsLong read("pagetimeout");
    EXPECT_EQ(read.Load(), 0u);
    EXPECT_EQ(read.Get(), -1);
    // A string saved as one text kind loads as the other.
    CPrefsOsStr font("MapFontName");
    font.Load();
    EXPECT_EQ(font.Get(), "Serif");
    EXPECT_EQ(Other().QueryValue(OtherKey(), "PAGETIMEOUT")->AsDword(), 0xFFFFFFFFu);
}

TEST_F(PrefsValueTest, ValuesOfAnotherTypeLeaveTheMemberUnchanged)
{
    SettingsKeyId key = OtherKey();
    // Each stored value has the wrong type for the setting that reads it.
    Other().SetString(key, "PageTimeout", "30000");
    Other().SetDword(key, "HomePage", 7);
    SettingsKeyId colours = Other().CreateKey("CustomColors", nullptr, key);
    Other().SetString(colours, "Color2-3", "red");
    Other().SetDword(colours, "Color1-1", 0x123456);

    CPrefsKeyScope scope = OpenPrefsKey("");
    CPrefsLong number("PageTimeout", 60000);
    CPrefsOsStr text("HomePage", "default");
    CPrefsColors colors("CustomColors");
    CPrefsLong absent("Absent", 9);
    // Values of the wrong type still load without error; they simply leave the member as it was.
    for (CPrefsValue* value : std::initializer_list<CPrefsValue*>{&number, &text, &colors, &absent})
        EXPECT_EQ(value->Load(), 0u) << value->GetName();
    EXPECT_EQ(number.Get(), 60000);
    EXPECT_EQ(text.Get(), "default");
    EXPECT_EQ(absent.Get(), 9);
    // A colour slot's index is (row-1)*4 + (column-1): Color1-1 is slot 0 and Color2-3 is slot 6.
    EXPECT_EQ(colors.GetColor(0), 0x123456u);
    // The string "red" is ignored, so slot 6 keeps its default, row[6 % 4] = 0x333333.
    EXPECT_EQ(colors.GetColor(6), 0x333333u); // Color2-3
    // The default colours repeat this four-entry row in every row of the grid.
    const uint32_t row[] = {0x999999, 0x666666, 0x333333, 0xFFFFFF};
    for (size_t i = 1; i < CPrefsColors::kCount; ++i) {
        if (i != 6) {
            EXPECT_EQ(colors.GetColor(i), row[i % 4]) << i;
        }
    }
    EXPECT_EQ(CPrefsColors::ValueName(6), "Color2-3");
    EXPECT_EQ(CPrefsColors::ValueName(15), "Color4-4");
}

TEST_F(PrefsValueTest, ListsReadItemsUntilTheFirstGap)
{
    const std::string big = Repeat("0123456789", 100 * 1024);
    const std::string utf = Repeat("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC ", 3000);
    struct Case {
        const char* what;
        bool makeKey;
        std::vector<std::pair<std::string, std::optional<std::string>>> items; // none: a DWORD
        std::vector<std::string> expected;
    };
    // Items are read as the prefix plus 1, 2 and so on, stopping at the first missing number; a
    // DWORD item is skipped, but counting goes on past it.
    const Case cases[] = {
        {"missing sub-key keeps the defaults", false, {}, {"default"}},
        {"empty sub-key empties the list", true, {}, {}},
        {"items in order", true, {{"Url1", "a"}, {"Url2", "b"}}, {"a", "b"}},
        {"a gap ends the list", true, {{"Url1", "a"}, {"Url3", "c"}}, {"a"}},
        {"a DWORD item is skipped", true, {{"Url1", "a"}, {"Url2", std::nullopt}, {"Url3", "c"}}, {"a", "c"}},
        {"item names ignore case", true, {{"URL1", "a"}, {"url2", "b"}}, {"a", "b"}},
        {"huge and UTF-8 items", true, {{"Url1", big}, {"Url2", utf}, {"Url3", "after"}}, {big, utf, "after"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty store.
        Other().DeleteKeyTree(kKey);
        SettingsKeyId key = OtherKey();
        if (c.makeKey) {
            SettingsKeyId list = Other().CreateKey("Blocked URL List", nullptr, key);
            for (const auto& [name, text] : c.items) {
                if (text)
                    Other().SetString(list, name, *text);
                else
                    Other().SetDword(list, name, 1);
            }
        }
        CPrefsUtfStrList list("Blocked URL List", "Url");
        // A default item, which is kept only when the sub-key is missing.
        list.Add("default");
        {
            CPrefsKeyScope scope = OpenPrefsKey("");
            EXPECT_EQ(list.Load(), 0u) << c.what;
        }
        EXPECT_TRUE(list.GetItems() == c.expected) << c.what;
        // Reading never creates the sub-key.
        EXPECT_EQ(Other().KeyExists(kKey + "\\Blocked URL List"), c.makeKey) << c.what;
    }
}

TEST_F(PrefsValueTest, LongListsLoad)
{
    SettingsKeyId list = Other().CreateKey(kKey + "\\Ignored Rule List");
    {
        // One transaction, so the 100,000 inserts commit together.
        SettingsTransaction transaction(Other(), SettingsAccess::Write);
        for (int n = 1; n <= 100000; ++n)
            Other().SetString(list, "Rule" + std::to_string(n), "Err" + std::to_string(n));
        transaction.Commit();
    }
    CPrefsUtfStrList rules("Ignored Rule List", "Rule");
    CPrefsKeyScope scope = OpenPrefsKey("");
    EXPECT_EQ(rules.Load(), 0u);
    ASSERT_EQ(rules.GetCount(), 100000u);
    EXPECT_EQ(*rules.GetAt(99999), "Err100000");
}

TEST_F(PrefsValueTest, SavedListsLeaveNoStaleItems)
{
    SettingsKeyId list = Other().CreateKey(kKey + "\\Recent URL List");
    for (int n = 1; n <= 5; ++n)
        Other().SetString(list, "Url" + std::to_string(n), "u" + std::to_string(n));
    Other().SetString(list, "Url7", "beyond a gap");
    Other().SetString(list, "Url07", "no item name");
    Other().SetString(list, "Other", "no item name");

    CPrefsOsStrList recent("Recent URL List", "Url");
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        recent.Load();
        ASSERT_EQ(recent.GetCount(), 5u);
        recent.Remove("u4");
        recent.Remove("u5");
        recent.SetAt(0, "first");
        // Saving three items rewrites Url1 to Url3 and removes Url4, Url5 and Url7 too; values not
        // named in the Url-number form stay.
        EXPECT_EQ(recent.Save(), 0u);
        EXPECT_EQ(scope.Close(), 0u);
    }
    EXPECT_EQ(Other().ListValueNames(list), (std::vector<std::string>{"Other", "Url07", "Url1", "Url2", "Url3"}));
    EXPECT_EQ(*Other().QueryValue(list, "Url1")->AsString(), "first");

    // An empty list still gets its (empty) sub-key, which later keeps the defaults away.
    CPrefsUtfStrList keywords("SEO Keyword List", "Key");
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        keywords.Save();
    }
    EXPECT_TRUE(Other().KeyExists(kKey + "\\SEO Keyword List"));
}

TEST_F(PrefsValueTest, ListOperations)
{
    CPrefsUtfStrList list("Blocked URL List", "Url");
    for (const char* text : {"a", "B", "a", "c"})
        list.Add(text);
    // Find compares exactly and returns the first match.
    EXPECT_EQ(list.Find("a"), 0);
    EXPECT_EQ(list.Find("b"), -1); // exact comparison
    EXPECT_EQ(*list.GetAt(1), "B");
    EXPECT_EQ(list.GetAt(4), nullptr);
    // SetAt beyond the last index fails without growing the list.
    EXPECT_FALSE(list.SetAt(4, "x"));
    EXPECT_TRUE(list.SetAt(3, "d"));
    // Remove drops every equal item, so both "a"s go.
    list.Remove("a");
    EXPECT_EQ(list.GetItems(), (std::vector<std::string>{"B", "d"}));

    struct Case {
        ptrdiff_t known; // the first `known` of u0..u9 in the list, newest first
        const char* added;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> ten = {"u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9"};
    // AddRecent puts the item at the front, moving it if it is already present, and keeps at most
    // ten. A new item pushes u9 out, while a known one moves without any loss.
    const Case cases[] = {
        {10, "new", {"new", "u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"}},
        {10, "u5", {"u5", "u0", "u1", "u2", "u3", "u4", "u6", "u7", "u8", "u9"}},
        {3, "u2", {"u2", "u0", "u1"}},
        {0, "first", {"first"}},
    };
    for (const Case& c : cases) {
        CPrefsOsStrList recent("Recent URL List", "Url");
        recent.SetItems({ten.begin(), ten.begin() + c.known});
        recent.AddRecent(c.added);
        EXPECT_EQ(recent.GetItems(), c.expected) << c.added;
    }
}

TEST_F(PrefsValueTest, Utf8TextsAreStoredByteForByte)
{
    const std::string text = Repeat("\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 "
                                    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",
                                    3000);
    // A 29-byte piece repeated whole 103 times, which gives 2987 bytes.
    ASSERT_GE(text.size(), 2900u);
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        CPrefsUtfStr value("Keyword", text);
        CPrefsUtfStrList list("SEO Keyword List", "Key");
        list.Add(text);
        value.Save();
        list.Save();
    }
    CPrefsKeyScope scope = OpenPrefsKey("");
    CPrefsUtfStr value("Keyword");
    CPrefsUtfStrList list("SEO Keyword List", "Key");
    value.Load();
    list.Load();
    // EXPECT_TRUE keeps a failure from printing the long text.
    EXPECT_TRUE(value.Get() == text);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(*list.GetAt(0) == text);
}

TEST_F(PrefsValueTest, SaveWritesOnlyWhatChanged)
{
    SettingsKeyId key = OtherKey();
    Other().SetDword(key, "PageDelay", 100);
    Other().SetString(Other().CreateKey("Subsite URL List", nullptr, key), "Url1", "s");

    // delay and subsites are loaded from the store; timeout is absent there.
    CPrefsLong delay("PageDelay");
    CPrefsLong timeout("PageTimeout", 60000);
    CPrefsUtfStrList subsites("Subsite URL List", "Url");
    {
        CPrefsKeyScope scope = OpenPrefsKey("");
        delay.Load();
        timeout.Load();
        subsites.Load();
    }
    // Another process changes what this one loaded but leaves alone.
    Other().SetDword(key, "PageDelay", 250);
    Other().SetString(Other().CreateKey("Subsite URL List", nullptr, key), "Url1", "other");
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        // Unchanged since load, so nothing is written and the other connection's values stay.
        delay.Save();
        timeout.Save(); // absent from the store: written
        subsites.Save();
        EXPECT_EQ(scope.Close(), 0u);
    }
    EXPECT_EQ(Other().QueryValue(key, "PageDelay")->AsDword(), 250u);
    EXPECT_EQ(Other().QueryValue(key, "PageTimeout")->AsDword(), 60000u);
    EXPECT_EQ(*Other().QueryValue(*Other().FindKey("Subsite URL List", key), "Url1")->AsString(), "other");

    // Once written, the value is not written again until it changes.
    Other().SetDword(key, "PageTimeout", 1);
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        timeout.Save();
    }
    EXPECT_EQ(Other().QueryValue(key, "PageTimeout")->AsDword(), 1u);
}

TEST_F(PrefsValueTest, AFailedSaveStoresNothingAndIsWrittenAgainLater)
{
    SettingsKeyId key = OtherKey();
    CPrefsLong first("First", 1);
    // The explicit length keeps the embedded NUL, so the name is 7 bytes.
    CPrefsLong broken(std::string("Bro\0ken", 7), 2); // a name the store refuses
    CPrefsLong third("Third", 3);
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        EXPECT_EQ(first.Save(), 0u);
        EXPECT_EQ(broken.Save(), 87u);
        EXPECT_EQ(third.Save(), 87u); // the scope has failed: nothing more goes through
        // Close reports the failure, and everything written in the scope, First included, is
        // rolled back.
        EXPECT_EQ(scope.Close(), 87u);
    }
    EXPECT_FALSE(Other().QueryValue(key, "First"));
    EXPECT_FALSE(Other().QueryValue(key, "Third"));
    // The failed save did not count: the next one writes the values.
    {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        // A failed save leaves values marked as changed, so they are written now.
        first.Save();
        third.Save();
        EXPECT_EQ(scope.Close(), 0u);
    }
    EXPECT_EQ(Other().QueryValue(key, "First")->AsDword(), 1u);
    EXPECT_EQ(Other().QueryValue(key, "Third")->AsDword(), 3u);
}

TEST_F(PrefsValueTest, ScopesNestShareAndRollBack)
{
    // A reading scope of a missing key creates nothing and says so.
    {
        CPrefsKeyScope scope = OpenPrefsKey("\\Sites\\x");
        EXPECT_EQ(scope.GetResult(), kPrefsKeyCreated);
        EXPECT_FALSE(scope.GetReadKey());
    }
    EXPECT_FALSE(Other().KeyExists(kKey + "\\Sites\\x"));
    {
        CPrefsKeyScope scope = OpenPrefsKey("\\Sites\\x", SettingsAccess::Write);
        EXPECT_EQ(scope.GetResult(), kPrefsKeyCreated);
    }
    {
        // The second write scope finds the key the first one made.
        CPrefsKeyScope scope = OpenPrefsKey("\\Sites\\x", SettingsAccess::Write);
        EXPECT_EQ(scope.GetResult(), kPrefsKeyExisted);
    }

    // The innermost scope is the key values act on; a nested scope of the same key shares it.
    {
        CPrefsKeyScope outer = OpenPrefsKey("", SettingsAccess::Write);
        {
            CPrefsKeyScope site = OpenPrefsKey("\\Sites\\x", SettingsAccess::Write);
            EXPECT_EQ(GetOpenPrefsKey(), &site);
            CPrefsLong("InSite", 1).Save();
            {
                // Key paths ignore case, so this scope shares the open site key and sees its
                // uncommitted write.
                CPrefsKeyScope same = OpenPrefsKey("\\SITES\\X", SettingsAccess::Read);
                EXPECT_EQ(same.GetResult(), kPrefsKeyExisted);
                CPrefsLong read("insite");
                read.Load();
                EXPECT_EQ(read.Get(), 1);
            }
        }
        // Closing the inner scope makes the outer one current again.
        EXPECT_EQ(GetOpenPrefsKey(), &outer);
        CPrefsLong("InGlobal", 1).Save();
    }
    EXPECT_EQ(GetOpenPrefsKey(), nullptr);
    EXPECT_TRUE(Other().QueryValue(*Other().FindKey(kKey + "\\Sites\\x"), "InSite"));
    EXPECT_TRUE(Other().QueryValue(*Other().FindKey(kKey), "InGlobal"));

    // An exception leaving a scope rolls back what it wrote.
    try {
        CPrefsKeyScope scope = OpenPrefsKey("", SettingsAccess::Write);
        CPrefsLong("Dropped", 1).Save();
        // The scope's destructor runs during unwinding and rolls back what it wrote.
        throw std::runtime_error("half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(Other().QueryValue(*Other().FindKey(kKey), "Dropped"));
}
