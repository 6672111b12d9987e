// The error family and ReportError.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/Error.h"
#include "foundation/MessageTable.h"

namespace {

// Scoped guard that turns automatic-run mode on for its lifetime and switches it off when
// destroyed, so no later test inherits it.
struct AutomaticRunGuard {
    explicit AutomaticRunGuard(bool on) { SetAutomaticRun(on); }
    ~AutomaticRunGuard() { SetAutomaticRun(false); }
};

// Scoped guard that installs a message-box hook and clears it on destruction; tests count or
// record calls through the hook instead of showing a box.
struct HookGuard {
    explicit HookGuard(MessageBoxHook hook) { SetMessageBoxHook(std::move(hook)); }
    ~HookGuard() { SetMessageBoxHook(nullptr); }
};

} // namespace

TEST(ErrorTest, ReportTextsByKind)
{
    // Each case names an error kind, owns the error through CErrorHolder, and gives the report
    // text expected for it.
    struct Case {
        const char* name;
        CErrorHolder error;
        std::string expected;
    };
    // Read and write errors give a lead line naming the file, then a line for the code. The XSL
    // error adds the code as eight hex digits in parentheses, followed by the system text. A
    // CMsgError gets only a newline, and a code with no table entry gives empty text.
    Case cases[] = {
        {"read error with message text", CErrorHolder(new CReadError("a.xml", 0xE000D, __FILE__, __LINE__)),
         "Unable to open the file a.xml.\nThe file contents are corrupt.\r\n"},
        {"write error", CErrorHolder(new CWriteError("b.qchk", 0xE000F, __FILE__, __LINE__)),
         "Unable to save the file b.qchk.\nThe file was produced by an newer version of the application.\r\n"},
        {"file not found: system text", CErrorHolder(new CFileNotFoundError(__FILE__, __LINE__)),
         "The file cannot be found.\r\n"},
        {"xsl transform: eight hex digits then system text",
         CErrorHolder(new CXslTransformError(0x80004005, __FILE__, __LINE__)),
         "There is a problem with this XSL file. Please choose a different style or export format.\n(80004005) "
         "Unspecified error\r\n"},
        {"internal error", CErrorHolder(new CInternalError(__FILE__, __LINE__)),
         "Cannot complete the operation because of an internal error.\r\nIf the problem persists please contact "
         "Technical Support.\r\n"},
        {"message error gets a newline", CErrorHolder(new CMsgError("bad thing", 0, __FILE__, __LINE__)),
         "bad thing\n"},
        {"resource error", CErrorHolder(new CResourceError(__FILE__, __LINE__)),
         "The resource cannot be found in the program file.\r\n"},
        {"unknown code: own text only", CErrorHolder(new CError(0x12345, 0, __FILE__, __LINE__)), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error->FormatReportText(), c.expected) << c.name;
}

TEST(ErrorTest, MsgErrorNewlines)
{
    // A text already ending in a newline is kept as it is, and an empty text becomes a single
    // newline.
    EXPECT_EQ(CMsgError("done\n", 0xE000A, __FILE__, __LINE__).GetText(), "done\n");
    EXPECT_EQ(CMsgError("", 0xE000A, __FILE__, __LINE__).GetText(), "\n");
    // Built from an exception, the error takes code 0xE000A and the exception's what() text with a
    // newline added.
    CMsgError fromException(std::runtime_error("library said no"), __FILE__, __LINE__);
    EXPECT_EQ(fromException.GetCode(), 0xE000Au);
    EXPECT_EQ(fromException.GetText(), "library said no\n");
    // A copy keeps the same text.
    CMsgError copy(fromException);
    EXPECT_EQ(copy.GetText(), fromException.GetText());
}

TEST(ErrorTest, InsertsFillPlaceholders)
{
    CTemplateError error(0xE0017, __FILE__, __LINE__);
    // %1 takes the first insert, which this template places on a tab-indented second line.
    EXPECT_EQ(error.FormatReportText({"/tmp/t.htm"}), "Can not open HTML template file.\r\n\t/tmp/t.htm\r\n");
    // A missing insert leaves its placeholder out; nothing crashes.
    EXPECT_EQ(error.FormatReportText(), "Can not open HTML template file.\r\n\t\r\n");
    // %n becomes insert n and %% becomes one percent sign. %3 has no third insert here, so it
    // becomes nothing.
    EXPECT_EQ(FillInserts("%1 and %2 %% %3", {"a", "b"}), "a and b % ");
}

TEST(ErrorTest, CodeZeroShowsNothing)
{
    int shown = 0;
    // The comma operator counts the call and then returns 1.
    HookGuard hook([&](const std::string&, unsigned) { return ++shown, 1; });
    CSilentError silent(__FILE__, __LINE__);
    // An error with code zero returns 2 without calling the hook.
    EXPECT_EQ(silent.ReportError(0x10), 2);
    EXPECT_EQ(shown, 0);
}

TEST(ErrorTest, AutomaticRunShowsNoBox)
{
    int shown = 0;
    HookGuard hook([&](const std::string&, unsigned) { return ++shown, 7; });
    CWarning question(0xE0023, __FILE__, __LINE__);
    {
        // In automatic-run mode ReportError returns 1 without calling the hook. Once the guard has
        // switched the mode off, the hook's 7 is returned.
        AutomaticRunGuard automatic(true);
        EXPECT_EQ(question.ReportError(0x24), 1);
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(question.ReportError(0x24), 7);
    EXPECT_EQ(shown, 1);
}

TEST(ErrorTest, HookReceivesTextAndStyle)
{
    std::string seen;
    unsigned seenStyle = 0;
    HookGuard hook([&](const std::string& text, unsigned style) {
        seen = text;
        seenStyle = style;
        return 6;
    });
    // The hook receives the formatted report text and the style passed to ReportError unchanged,
    // and ReportError returns whatever the hook returns.
    EXPECT_EQ(CWarning(0xE002B, __FILE__, __LINE__).ReportError(0x30), 6);
    EXPECT_EQ(seen, "No matching pages were found.\r\n");
    EXPECT_EQ(seenStyle, 0x30u);
}

TEST(ErrorTest, StaticMemFullErrorSurvivesDelete)
{
    // GetSafeError hands back the same object each time. DeleteError leaves it alive, so a second
    // call gives the same pointer with its code intact.
    CMemFullError* first = CMemFullError::GetSafeError(__FILE__, __LINE__);
    DeleteError(first);
    CMemFullError* second = CMemFullError::GetSafeError(__FILE__, __LINE__);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetCode(), 0xE0003u);
    // Thrown as CError* and then owned by CErrorHolder, the object must still be usable after the
    // holder ends, as the last call checks.
    try {
        throw static_cast<CError*>(second);
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_EQ(held->GetCode(), 0xE0003u);
    }
    EXPECT_EQ(CMemFullError::GetSafeError(__FILE__, __LINE__)->GetCode(), 0xE0003u);
}

TEST(ErrorTest, LongTextIsCutAtBufferWithoutSplittingCharacters)
{
    // 300 two-byte characters: 600 bytes, cut to the buffer's 511 usable bytes at a boundary.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "\xC3\xA9";
    // 300 two-byte characters make 600 bytes. A cut at 511 would split a character, so the text
    // stops at 510.
    CMsgError error(text, 0xE000A, __FILE__, __LINE__);
    std::string shown = error.FormatReportText();
    EXPECT_EQ(shown.size(), 510u);
    EXPECT_EQ(shown, text.substr(0, 510));

    std::string ascii(700, 'x');
    // ASCII has no characters to split, so the text fills every usable byte, kReportTextBuffer
    // minus one.
    EXPECT_EQ(CMsgError(ascii, 0xE000A, __FILE__, __LINE__).FormatReportText().size(), kReportTextBuffer - 1);
}

TEST(ErrorTest, ErrnoMapsOntoSystemNumbers)
{
    EXPECT_EQ(ErrnoToSystemError(ENOENT), 2u);
    EXPECT_EQ(ErrnoToSystemError(EACCES), 5u);
    EXPECT_EQ(ErrnoToSystemError(ENOSPC), 112u);
    // CLastError maps its errno through ErrnoToSystemError and reports the text for the mapped
    // number, the same text as the file-not-found error.
    CLastError lastError(ENOENT, __FILE__, __LINE__);
    EXPECT_EQ(lastError.FormatReportText(), "The file cannot be found.\r\n");
    // An errno with no system number keeps its own text.
    CLastError unmapped(EPIPE, __FILE__, __LINE__);
    // An unmapped errno gets kErrnoFacility ORed with the errno as its code, and still gets some
    // text.
    EXPECT_EQ(unmapped.GetCode(), kErrnoFacility | EPIPE);
    EXPECT_FALSE(unmapped.FormatReportText().empty());
}

TEST(ErrorTest, StringTableLookup)
{
    // A known id gives its table text, and an id not in the table gives an empty string.
    EXPECT_EQ(LoadStringTableText(50036), "Unvisited");
    EXPECT_EQ(LoadStringTableText(1), "");
}
