// ScannerBase: input, output and fatal errors of the generated scanners.
#include "foundation/ScannerBase.h"

#include <cerrno>
#include <string>

#include "foundation/Error.h"

// An error caught by GuardedToken and never rethrown is rethrown here only so the catch can log
// and drop it; nothing leaves the destructor.
ScannerBase::~ScannerBase()
{
    if (!m_pending)
        return;
    try {
        std::rethrow_exception(m_pending);
    } catch (...) {
        LogAndDropCurrentException("ScannerBase: error never passed on");
    }
}

void ScannerBase::LexerOutput(const char* text, size_t length)
{
    if (m_output == nullptr || length == 0)
        return;
    if (std::fwrite(text, 1, length, m_output) != length)
        FatalError(this, "ECHO in flex scanner failed");
}

size_t ScannerBase::LexerInput(char* buffer, size_t max)
{
    if (m_input == nullptr)
        return 0;
    // A zero count with the error flag set and errno EINTR is an interrupted read: the flag is
    // cleared and the read retried. Any other error is fatal. A zero count without an error is end
    // of input.
    for (;;) {
        errno = 0;
        size_t count = std::fread(buffer, 1, max, m_input);
        if (count != 0 || !std::ferror(m_input))
            return count;
        if (errno != EINTR)
            FatalError(this, "YY_INPUT() in flex scanner failed");
        std::clearerr(m_input);
    }
}

void ScannerBase::FatalError(ScannerBase* scanner, const char* message)
{
    if (scanner != nullptr)
        scanner->LexerError(message);
    throw new CInternalError(QV_SOURCE_FILE, __LINE__);
}

void ScannerBase::RethrowPendingError()
{
    if (!m_pending)
        return;
    // The error is moved out and cleared before the throw, so a later call or the destructor finds
    // nothing pending.
    std::exception_ptr pending = std::move(m_pending);
    m_pending = nullptr;
    std::rethrow_exception(pending);
}

void ScannerBase::ThrowLexerError(const char* message, const char* scannerName, int line)
{
    throw new CMsgError(message != nullptr ? message : "", 0xE000A, scannerName, line);
}
