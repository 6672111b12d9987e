// The error family: every failure that must reach the user travels as a CError thrown by
// pointer. The catcher owns it: hold it in a CErrorHolder (or call DeleteError) after reporting.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// Size of the text buffer that ReportError composes the shown text in.
inline constexpr size_t kReportTextBuffer = 512;

class CError {
public:
    CError(uint32_t code, int32_t severity, const char* sourceFile, int32_t line);
    virtual ~CError() = default;
    CError(const CError&) = default;
    CError& operator=(const CError&) = delete;

    // The error's own text (without the message-table text of its code).
    virtual std::string GetText() const { return {}; }

    // Shows the error: own text, then the message-table text of the code (else the
    // system text), logged; nothing at all for code 0. Returns 2 for code 0, 1 in an
    // automatic run, else the button the message box returned.
    int ReportError(unsigned style, std::initializer_list<std::string_view> inserts = {}) const;

    // The text ReportError shows, cut to the 512-byte buffer (at most 511 bytes).
    std::string FormatReportText(std::initializer_list<std::string_view> inserts = {}) const;

    uint32_t GetCode() const { return m_code; }
    int32_t GetSeverity() const { return m_severity; }
    const char* GetSourceFile() const { return m_sourceFile; }
    int32_t GetLine() const { return m_line; }

private:
    uint32_t m_code;
    int32_t m_severity;
    const char* m_sourceFile;
    int32_t m_line;
};

class CSilentError : public CError {
public:
    CSilentError(const char* sourceFile, int32_t line) : CError(0, 0, sourceFile, line) {}
};

class CInternalError : public CError {
public:
    CInternalError(const char* sourceFile, int32_t line) : CError(0xE000A, 0, sourceFile, line) {}
};

// Thrown when memory, a drawing object or a thread cannot be had. One static instance,
// so that reporting an out-of-memory condition needs no memory; DeleteError never frees it.
class CMemFullError : public CError {
public:
    static CMemFullError* GetSafeError(const char* sourceFile, int32_t line);
    static bool IsSafeError(const CError* error);

private:
    CMemFullError();
    static CMemFullError& Instance();
};

// The operating-system error of the last failed call (errno, mapped onto the numbers
// the system texts use).
class CLastError : public CError {
public:
    CLastError(const char* sourceFile, int32_t line);
    // For callers that already hold the errno (it may have changed since the failure).
    CLastError(int errnoValue, const char* sourceFile, int32_t line);
};

class CFileNotFoundError : public CError {
public:
    CFileNotFoundError(const char* sourceFile, int32_t line) : CError(2, 0, sourceFile, line) {}
};

class CResourceError : public CError {
public:
    CResourceError(const char* sourceFile, int32_t line) : CError(1814, 0, sourceFile, line) {}
};

class CWarning : public CError {
public:
    CWarning(uint32_t code, const char* sourceFile, int32_t line) : CError(code, 0, sourceFile, line) {}
};

class CTemplateError : public CError {
public:
    CTemplateError(uint32_t code, const char* sourceFile, int32_t line) : CError(code, 0, sourceFile, line) {}
};

class CMsgError : public CError {
public:
    CMsgError(std::string_view text, uint32_t code, const char* sourceFile, int32_t line);
    // From an exception of a library or the framework: its message, code 0xE000A.
    CMsgError(const std::exception& e, const char* sourceFile, int32_t line);
    CMsgError(const CMsgError& other);
    std::string GetText() const override { return m_text; }

private:
    std::string m_text;
};

class CReadError : public CError {
public:
    CReadError(std::string_view fileName, uint32_t code, const char* sourceFile, int32_t line);
    std::string GetText() const override;
    const std::string& GetFileName() const { return m_fileName; }

private:
    std::string m_fileName;
};

class CWriteError : public CError {
public:
    CWriteError(std::string_view fileName, uint32_t code, const char* sourceFile, int32_t line);
    std::string GetText() const override;
    const std::string& GetFileName() const { return m_fileName; }

private:
    std::string m_fileName;
};

class CXslTransformError : public CError {
public:
    CXslTransformError(uint32_t code, const char* sourceFile, int32_t line) : CError(code, 0, sourceFile, line) {}
    // detail: what the engine said (its first messages, the limit that stopped the transform),
    // shown after the error's own text; cut to 1 KB at a character boundary.
    CXslTransformError(uint32_t code, const char* sourceFile, int32_t line, std::string_view detail);
    std::string GetText() const override;
    const std::string& GetDetail() const { return m_detail; }

private:
    std::string m_detail;
};

// Frees a caught error; the static CMemFullError is left alone.
void DeleteError(CError* error);

struct CErrorDeleter {
    void operator()(CError* error) const { DeleteError(error); }
};
// Owns a caught error: catch (CError* e) { CErrorHolder held(e); held->ReportError(0x10); }
using CErrorHolder = std::unique_ptr<CError, CErrorDeleter>;

// For handlers that must not let anything escape (destructors, event handlers): call inside a
// catch (...) block; logs what was caught (an error with its code) and frees a CError.
void LogAndDropCurrentException(const char* where) noexcept;

// The operating-system number for an errno value (2 file not found, 5 access denied,
// 112 disk full ...); an errno with no such number becomes kErrnoFacility | errno.
inline constexpr uint32_t kErrnoFacility = 0x20000000;
uint32_t ErrnoToSystemError(int errnoValue);

// Automatic (unattended) runs show no message box.
void SetAutomaticRun(bool automatic);
bool IsAutomaticRun();

// The application installs the message box; without one nothing is shown and
// ReportError returns 1 (OK).
using MessageBoxHook = std::function<int(const std::string& text, unsigned style)>;
void SetMessageBoxHook(MessageBoxHook hook);

#define QV_SOURCE_FILE __FILE__
