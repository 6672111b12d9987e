// The error family, DeleteError and ReportError.
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>

#include "foundation/DebugLog.h"
#include "foundation/MessageTable.h"
#include "foundation/Utf8.h"

namespace {

// While set, ShowReportText ignores the message box hook and writes reports to stderr.
std::atomic<bool> g_automaticRun{false};
std::mutex g_hookMutex;
// Guarded by g_hookMutex. It is copied under the lock and called outside it.
MessageBoxHook g_messageBoxHook;

} // namespace

CError::CError(uint32_t code, int32_t severity, const char* sourceFile, int32_t line)
    : m_code(code), m_severity(severity), m_sourceFile(sourceFile ? sourceFile : ""), m_line(line)
{
    // Every construction logs, the static out-of-memory instance included on its first use.
    LogPrintf(LOG_ERRORS, "######### CError::CError err=%d sev=%d file=%s line=%d\n", static_cast<int>(m_code),
              m_severity, m_sourceFile, m_line);
}

std::string CError::FormatReportText(std::initializer_list<std::string_view> inserts) const
{
    // GetText() comes first, then the message table text for the code, or else the system error
    // text. Neither is added when both give nothing.
    std::string text = GetText();
    if (auto message = FormatMessageTableText(m_code, inserts))
        text += *message;
    else if (auto system = FormatSystemErrorText(m_code, inserts))
        text += *system;
    // The shown text is composed in a buffer of 512 bytes with its terminating zero.
    text.resize(Utf8Truncate(text, kReportTextBuffer - 1).size());
    return text;
}

int CError::ReportError(unsigned style, std::initializer_list<std::string_view> inserts) const
{
    // A code of 0 reports nothing, logs nothing and returns 2.
    if (m_code == 0)
        return 2;
    std::string text = FormatReportText(inserts);
    LogPrintf(LOG_ERRORS, "%s", text.c_str());
    return ShowReportText(text, style);
}

int ShowReportText(const std::string& text, unsigned style)
{
    MessageBoxHook hook;
    // In an automatic run the hook is not read at all, so the text always goes to stderr and the
    // result is 1.
    if (!IsAutomaticRun()) {
        std::lock_guard lock(g_hookMutex);
        hook = g_messageBoxHook;
    }
    if (hook)
        return hook(text, style);
    WriteErrorLine(text);
    return 1;
}

std::string FormatErrorLine(std::string_view text)
{
    std::string line = "quorvale: ";
    bool blank = false;
    // Each run of CR and LF becomes at most one space, with none added after the prefix's own
    // space. For example "a\r\nb\n" becomes "quorvale: a b\n".
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && line.back() != ' ')
            line += ' ';
        blank = false;
        line += c;
    }
    line += '\n';
    return line;
}

void WriteErrorLine(std::string_view text)
{
    std::string line = FormatErrorLine(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The code and the source place are fixed. The caller's place of GetSafeError shows only in its
// log line.
CMemFullError::CMemFullError() : CError(0xE0003, 0, ".\\Source\\Error", 74) {}

CMemFullError& CMemFullError::Instance()
{
    // One instance lives for the whole process. GetSafeError hands out its address, so reporting
    // the error allocates nothing.
    static CMemFullError s_instance;
    return s_instance;
}

CMemFullError* CMemFullError::GetSafeError(const char* sourceFile, int32_t line)
{
    LogPrintf(LOG_ERRORS, "######### CMemFullError::GetSafeError file=%s line=%d\n", sourceFile ? sourceFile : "",
              line);
    return &Instance();
}

bool CMemFullError::IsSafeError(const CError* error)
{
    // Recognised by address alone.
    return error == &Instance();
}

// errno is read when the error is constructed, so it must still be the failing call's value.
CLastError::CLastError(const char* sourceFile, int32_t line) : CLastError(errno, sourceFile, line) {}

CLastError::CLastError(int errnoValue, const char* sourceFile, int32_t line)
    : CError(ErrnoToSystemError(errnoValue), 0, sourceFile, line)
{}

CMsgError::CMsgError(std::string_view text, uint32_t code, const char* sourceFile, int32_t line)
    : CError(code, 0, sourceFile, line), m_text(text)
{
    // The text always ends in a newline; an empty text becomes "\n".
    if (m_text.empty() || m_text.back() != '\n')
        m_text += '\n';
}

CMsgError::CMsgError(const std::exception& e, const char* sourceFile, int32_t line)
    : CMsgError(Utf8Truncate(e.what() ? e.what() : "", 511), 0xE000A, sourceFile, line)
{}

CMsgError::CMsgError(const CMsgError& other) = default;

CReadError::CReadError(std::string_view fileName, uint32_t code, const char* sourceFile, int32_t line)
    : CError(code, 0, sourceFile, line), m_fileName(fileName)
{}

std::string CReadError::GetText() const
{
    return FormatStringTableText(50058, m_fileName.c_str());
}

CWriteError::CWriteError(std::string_view fileName, uint32_t code, const char* sourceFile, int32_t line)
    : CError(code, 0, sourceFile, line), m_fileName(fileName)
{}

std::string CWriteError::GetText() const
{
    return FormatStringTableText(50059, m_fileName.c_str());
}

std::string CXslTransformError::GetText() const
{
    return FormatStringTableText(50069, static_cast<unsigned long>(GetCode()));
}

void DeleteError(CError* error)
{
    // Null and the static instance are left alone. Every other error passed here is deleted, so it
    // must have come from new.
    if (error == nullptr || CMemFullError::IsSafeError(error))
        return;
    delete error;
}

void LogAndDropCurrentException(const char* where) noexcept
{
    try {
        // Rethrows the exception being handled, so this must be called inside a catch handler.
        // With none active, the rethrow calls std::terminate.
        throw;
    } catch (CError* e) {
        CErrorHolder held(e);
        // The code is logged in hex, or 0 for a null pointer.
        LogPrintf(LOG_ERRORS, "%s: caught error %x\n", where, e ? static_cast<unsigned>(e->GetCode()) : 0u);
    } catch (const std::exception& e) {
        LogPrintf(LOG_ERRORS, "%s: caught exception %s\n", where, e.what());
    } catch (...) {
        LogPrintf(LOG_ERRORS, "%s: caught unexpected exception\n", where);
    }
}

void SetAutomaticRun(bool automatic)
{
    g_automaticRun.store(automatic);
}

bool IsAutomaticRun()
{
    return g_automaticRun.load();
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard lock(g_hookMutex);
    // An empty hook sends reports to stderr through WriteErrorLine.
    g_messageBoxHook = std::move(hook);
}
