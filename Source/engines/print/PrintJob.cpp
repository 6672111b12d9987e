// Print jobs over QPrinter and QPainter, and the PDF file's replacement of its target.
//
// A PDF QPrinter reports nothing when its file fails: on a full disk the painter still ends
// well, and a file it cannot create only shows as a painter that does not begin. So the job
// makes the file itself beside the target, hands Qt its name, and after the end checks what
// reached the disk before it replaces the target.
#include "engines/print/PrintJob.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "engines/print/QtPrinter.h"
#include "foundation/Error.h"
#include "platform/FileContents.h"
#include "platform/RegularFile.h"
#include "platform/gfx/Canvas.h"

namespace {

// What a job's errors name when the device stops or a file fails without an errno.
constexpr int kUnknownFailure = EIO;
// The part of the file's end searched for "startxref".
constexpr size_t kTailBytes = 1024;

[[noreturn]] void ThrowWriteError(const std::string& target, int error, int line)
{
    throw new CWriteError(target, ErrnoToSystemError(error != 0 ? error : kUnknownFailure), QV_SOURCE_FILE, line);
}

// 0 when the target is missing or a regular file (which a rename may replace), else the errno
// to report: a folder, device, FIFO or socket in its place is never replaced.
int TargetKindError(const std::string& target)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(st.st_mode))
        return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFileErrno;
}

bool ReadAt(int fd, char* buffer, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || IsLineEnd(c);
}

} // namespace

bool IsCompletePdfFile(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto size = static_cast<uint64_t>(st.st_size);
    char head[5];
    if (size < sizeof head || !ReadAt(fd, head, sizeof head, 0) || std::string_view(head, sizeof head) != "%PDF-")
        return false;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, kTailBytes));
    std::string tail(tailSize, '\0');
    if (!ReadAt(fd, tail.data(), tailSize, static_cast<off_t>(size - tailSize)))
        return false;
    std::string_view rest(tail);
    while (!rest.empty() && IsLineEnd(rest.back()))
        rest.remove_suffix(1);
    if (!rest.ends_with("%%EOF"))
        return false;
    const size_t keyword = rest.rfind("startxref");
    if (keyword == std::string_view::npos)
        return false;
    size_t pos = keyword + 9;
    while (pos < rest.size() && IsBlank(rest[pos]))
        ++pos;
    uint64_t offset = 0;
    size_t digits = 0;
    for (; pos < rest.size() && rest[pos] >= '0' && rest[pos] <= '9' && digits < 19; ++pos, ++digits)
        offset = offset * 10 + static_cast<uint64_t>(rest[pos] - '0');
    if (digits == 0)
        return false;
    // The number, perhaps a blank, then the end of its line and "%%EOF".
    while (pos < rest.size() && IsBlank(rest[pos]))
        ++pos;
    if (pos != rest.size() - 5)
        return false;
    char xref[4];
    return offset + sizeof xref <= size && ReadAt(fd, xref, sizeof xref, static_cast<off_t>(offset)) &&
           std::string_view(xref, sizeof xref) == "xref";
}

struct PrintJob::Impl {
    enum class State { Closed, Printing, Ended };

    // Declared before the canvas, which must end painting first.
    QPrinter printer{QPrinter::HighResolution};
    CReplacementFile file; // the PDF under its temporary name
    std::unique_ptr<Canvas> canvas;
    std::string target; // the PDF path, or the printer's name
    bool pdf = false;
    State state = State::Closed;

    void RequirePrinting() const
    {
        if (state != State::Printing)
            throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    }
};

PrintJob::PrintJob() : m_impl(std::make_unique<Impl>()) {}

PrintJob::~PrintJob()
{
    if (m_impl->state == Impl::State::Printing) {
        // Qt may not withdraw what a printer has already taken; a PDF is simply never committed.
        if (!m_impl->pdf)
            m_impl->printer.abort();
        m_impl->canvas.reset();
    }
}

void PrintJob::Open(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName)
{
    Impl& job = *m_impl;
    if (job.state != Impl::State::Closed || !IsPrintableSettings(settings))
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    job.pdf = !pdfPath.empty();
    if (!job.pdf) {
        // Without a PDF path there must be a printer: QPrinter would otherwise fall back to a
        // PDF output with no file, and the job would go nowhere.
        if (settings.printerName.empty())
            throw new CInternalError(QV_SOURCE_FILE, __LINE__);
        job.target = settings.printerName;
        const QString name = QString::fromStdString(settings.printerName);
        if (!QPrinterInfo::availablePrinterNames().contains(name))
            ThrowWriteError(job.target, ENODEV, __LINE__);
        ConfigurePrinter(job.printer, settings);
        if (job.printer.outputFormat() != QPrinter::NativeFormat || job.printer.printerName() != name)
            ThrowWriteError(job.target, ENODEV, __LINE__);
    } else {
        job.target = pdfPath;
        if (int error = TargetKindError(pdfPath))
            ThrowWriteError(job.target, error, __LINE__);
        PrinterSettings pdfSettings = settings;
        pdfSettings.printerName.clear();
        pdfSettings.driver.clear();
        pdfSettings.port.clear();
        ConfigurePrinter(job.printer, pdfSettings);
        if (int error = job.file.Create(pdfPath, ".qvprint"))
            ThrowWriteError(job.target, error, __LINE__);
        job.printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(job.file.GetPath())));
    }
    job.printer.setDocName(QString::fromStdString(PlainPrintLine(jobName)));
    job.canvas = std::make_unique<Canvas>(job.printer);
    if (!job.canvas->IsActive()) {
        job.canvas.reset();
        job.file.Remove();
        ThrowWriteError(job.target, 0, __LINE__);
    }
    job.state = Impl::State::Printing;
}

int PrintJob::HorizontalResolution() const
{
    m_impl->RequirePrinting();
    return m_impl->printer.width();
}

int PrintJob::VerticalResolution() const
{
    m_impl->RequirePrinting();
    return m_impl->printer.height();
}

int PrintJob::LogicalDpiX() const
{
    m_impl->RequirePrinting();
    return m_impl->printer.logicalDpiX();
}

int PrintJob::LogicalDpiY() const
{
    m_impl->RequirePrinting();
    return m_impl->printer.logicalDpiY();
}

Canvas& PrintJob::GetCanvas()
{
    m_impl->RequirePrinting();
    if (!m_impl->canvas->IsActive())
        ThrowWriteError(m_impl->target, 0, __LINE__);
    return *m_impl->canvas;
}

void PrintJob::NewPage()
{
    m_impl->RequirePrinting();
    if (!m_impl->canvas->IsActive() || !m_impl->printer.newPage())
        ThrowWriteError(m_impl->target, 0, __LINE__);
}

void PrintJob::Finish()
{
    Impl& job = *m_impl;
    job.RequirePrinting();
    job.state = Impl::State::Ended;
    const bool ended = job.canvas->End();
    if (!job.pdf) {
        if (!ended || job.printer.printerState() == QPrinter::Error)
            ThrowWriteError(job.target, 0, __LINE__);
        return;
    }
    int error = ended && IsCompletePdfFile(job.file.GetFd()) ? 0 : kUnknownFailure;
    // The rename must not reach the disk before the data does.
    if (error == 0 && ::fsync(job.file.GetFd()) != 0 && errno != EINVAL)
        error = errno;
    if (int closed = job.file.Close(); error == 0)
        error = closed;
    // Something may have taken the target's place while the job ran.
    if (error == 0)
        error = TargetKindError(job.target);
    if (error == 0)
        error = job.file.Commit();
    if (error != 0) {
        job.file.Remove();
        ThrowWriteError(job.target, error, __LINE__);
    }
}
