// The script checker: a script file or buffer as "wsx-script" in the page model.
#include "checking/script/JscriptValidator.h"

#include <cerrno>
#include <exception>
#include <memory>

#include "checking/CheckerRegistry.h"
#include "checking/TextAnalysis.h"
#include "checking/script/JScriptCompiler.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"

namespace {

// The name a buffer's script goes by in log lines.
constexpr char kBufferLabel[] = "(script buffer)";

const char* PageAddress(const CPage* page)
{
    return page != nullptr ? page->GetUrl().c_str() : "";
}

} // namespace

int CJavaScript::Parse(FILE* file, CPage* page, CValidator& checker)
{
    CJScriptCompiler compiler(file, page, checker);
    return compiler.Parse();
}

void CJscriptValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    CFileHandle file;
    if (!file.fopen(path, "rb")) {
        LogPrintf(LOG_WINDOWS, "CJscriptValidator::ParseMimeType %s (%s) open failed errno=%d\n", path.c_str(),
                  PageAddress(GetPage()), errno);
        return;
    }
    ParseScript(file, path);
}

void CJscriptValidator::CheckBuffer(const char* data, size_t length, std::string_view /*mimeType*/)
{
    if (length == 0)
        return;
    // Read where it lies: a memory stream in read mode never writes to the data, and passes
    // NUL bytes through.
    CFileHandle file(::fmemopen(const_cast<char*>(data), length, "r"));
    if (!file) {
        LogPrintf(LOG_ERRORS, "CFileHandle::fopen %s failed %d\n", kBufferLabel, errno);
        return;
    }
    ParseScript(file, kBufferLabel);
}

void CJscriptValidator::ParseScript(CFileHandle& file, const std::string& name)
{
    SetPropertyPrefix("wsx-");
    CPage* page = GetPage();
    OpenElement("script", 1, 1, CTextAnalysis::kNotProse);
    int32_t depth = GetDepth();
    try {
        CJavaScript::Parse(file.get(), page, *this);
    } catch (CError* error) {
        CErrorHolder held(error);
        LogPrintf(LOG_ERRORS, "CJavaScript::Parse caught unexpected error\n");
    } catch (const std::exception&) {
        LogPrintf(LOG_ERRORS, "CJavaScript::Parse caught unexpected error\n");
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        int error = errno;
        // The read error is made for its text (and its logged construction); the check goes on.
        CReadError failure(name, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
        std::string text = failure.GetText();
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        LogPrintf(LOG_WINDOWS, "CJscriptValidator::ParseMimeType %s (%s) errno=%d failed: %s\n", name.c_str(),
                  PageAddress(page), error, text.c_str());
    }
    // A parse ended by an error leaves its elements open.
    while (GetDepth() > depth)
        CloseElement();
    CloseElement();
    file.fclose();
}

void RegisterScriptChecker()
{
    RegisterChecker("jscript", [](CValidator& creator) { return std::make_unique<CJscriptValidator>(creator); });
}
