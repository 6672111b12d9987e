// CTemplateFile and ThrowTemplateNotFound.
#include "foundation/TemplateFile.h"

#include <cerrno>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/TemplateProvider.h"
#include "foundation/TemplateScanner.h"

namespace {

constexpr uint32_t kTemplateNotFound = 0xE0019;
constexpr uint32_t kRewindFailed = 0xE000D;

// rewind() reports nothing: a pipe would silently scan from where it stands.
bool RewindFile(FILE* file)
{
    return std::fseek(file, 0, SEEK_SET) == 0;
}

// Writes the bytes of one piece of the page, or throws CWriteError. Most tokens are one byte:
// the stream is locked once for the whole piece instead of at every write.
class PageWriter {
public:
    PageWriter(FILE* out, std::string_view outName) : m_out(out), m_outName(outName) { flockfile(m_out); }
    ~PageWriter() { funlockfile(m_out); }
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    void Write(std::string_view bytes)
    {
        if (!bytes.empty() && fwrite_unlocked(bytes.data(), 1, bytes.size(), m_out) != bytes.size())
            Fail(__LINE__);
    }
    // Buffered writes fail late: the flush and the error flag tell.
    void Finish()
    {
        errno = 0;
        if (fflush_unlocked(m_out) != 0 || ferror_unlocked(m_out))
            Fail(__LINE__);
    }

private:
    [[noreturn]] void Fail(int line)
    {
        int error = errno != 0 ? errno : EIO;
        throw new CWriteError(m_outName, ErrnoToSystemError(error), QV_SOURCE_FILE, line);
    }

    FILE* m_out;
    std::string_view m_outName;
};

} // namespace

void ThrowTemplateNotFound()
{
    throw new CTemplateError(kTemplateNotFound, "TemplateFile", __LINE__);
}

bool CTemplateFile::Open(const std::string& path)
{
    return m_file.fopen(path, "rb");
}

bool CTemplateFile::CheckValid()
{
    if (!m_file)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    if (!RewindFile(m_file.get()))
        return false;
    try {
        CTemplateScanner scanner(m_file.get());
        bool hasMarker = false;
        for (int token; (token = scanner.NextToken()) != kTplEnd;)
            hasMarker = hasMarker || token == kTplMapMarker;
        return hasMarker;
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CTemplateFile::CheckValid caught unexpected error\n");
        return false;
    }
}

void CTemplateFile::OutputHeader(FILE* out, std::string_view outName)
{
    Output(out, outName, false, __LINE__);
}

void CTemplateFile::OutputFooter(FILE* out, std::string_view outName)
{
    Output(out, outName, true, __LINE__);
}

void CTemplateFile::Output(FILE* out, std::string_view outName, bool footer, int notOpenLine)
{
    if (!m_file || out == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, notOpenLine);
    if (!RewindFile(m_file.get()))
        throw new CError(kRewindFailed, 0, QV_SOURCE_FILE, __LINE__);
    std::shared_ptr<const CTemplateProvider> provider = GetTemplateProvider();
    PageWriter writer(out, outName);
    try {
        CTemplateScanner scanner(m_file.get());
        int token = kTplEnd;
        if (footer) {
            // Everything up to and including the first map marker belongs to the header.
            while ((token = scanner.NextToken()) != kTplEnd && token != kTplMapMarker) {
            }
            if (token == kTplEnd) {
                writer.Finish();
                return;
            }
        }
        while ((token = scanner.NextToken()) != kTplEnd) {
            switch (token) {
            case kTplMapMarker:
                if (!footer) {
                    writer.Finish();
                    return;
                }
                writer.Write(scanner.TokenText());
                break;
            case kTplLineEnd:
                writer.Write("\n");
                break;
            case kTplTitleMarker:
                // No current site: the marker stays; a site without a first page: nothing.
                if (provider->HasCurrentSite())
                    writer.Write(XmlEscape(provider->GetCurrentSiteTitle()));
                else
                    writer.Write(scanner.TokenText());
                break;
            case kTplVersionMarker:
                writer.Write(XmlEscape(provider->GetProductNameAndVersion()));
                break;
            default:
                writer.Write(scanner.TokenText());
                break;
            }
        }
        writer.Finish();
    } catch (CError* e) {
        // Logged and passed on: a page cut short must not pass for a saved one.
        LogPrintf(LOG_ERRORS, footer ? "CTemplateFile::OutputFooter caught unexpected error\n"
                                     : "CTemplateFile::OutputHeader caught unexpected error\n");
        throw;
    }
}
