// Print jobs over QPrinter and QPainter, and the PDF file's replacement of its target.
//
// A PDF QPrinter reports nothing when its file fails: on a full disk the painter still ends
// well, and a file it cannot create only shows as a painter that does not begin. So the job
// makes the file itself beside the target, hands Qt its name, and after the end checks what
// reached the disk before it replaces the target.
#include "engines/print/PrintJob.h"

#include <QFile>
#include <QPrinter>
#include <QPageRanges>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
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
// The most copies a printer is asked for (as the settings allow).
constexpr int kMaxPrintCopies = 999;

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

namespace {

// 0 when the file the path names is a whole PDF and reached the disk, else the errno to report.
int CheckAndSyncByName(const std::string& path)
{
    const int fd = OpenRegularFile(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != 0 ? errno : kUnknownFailure;
    int error = IsCompletePdfFile(fd) ? 0 : kUnknownFailure;
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    return error;
}

} // namespace

struct PrintJob::Impl {
    enum class State { Closed, Printing, Ended };

    // Declared before the canvas, which must end painting first.
    QPrinter printer{QPrinter::HighResolution};
    CReplacementFile file; // the PDF under its temporary name
    std::unique_ptr<Canvas> canvas;
    std::string target; // the PDF path, or the printer's name
    bool pdf = false;
    bool engine = false; // opened for the engine: no canvas, the engine paints
    State state = State::Closed;

    // The printer and, for a PDF, the temporary file, as both opens need them.
    void SetUp(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName);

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

void PrintJob::Impl::SetUp(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName)
{
    if (state != State::Closed || !IsPrintableSettings(settings))
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    pdf = !pdfPath.empty();
    if (!pdf) {
        // Without a PDF path there must be a printer: QPrinter would otherwise fall back to a
        // PDF output with no file, and the job would go nowhere.
        if (settings.printerName.empty())
            throw new CInternalError(QV_SOURCE_FILE, __LINE__);
        target = settings.printerName;
        const QString name = QString::fromStdString(settings.printerName);
        if (!QPrinterInfo::availablePrinterNames().contains(name))
            ThrowWriteError(target, ENODEV, __LINE__);
        ConfigurePrinter(printer, settings);
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != name)
            ThrowWriteError(target, ENODEV, __LINE__);
    } else {
        target = pdfPath;
        if (int error = TargetKindError(pdfPath))
            ThrowWriteError(target, error, __LINE__);
        PrinterSettings pdfSettings = settings;
        pdfSettings.printerName.clear();
        pdfSettings.driver.clear();
        pdfSettings.port.clear();
        ConfigurePrinter(printer, pdfSettings);
        if (int error = file.Create(pdfPath, ".qvprint"))
            ThrowWriteError(target, error, __LINE__);
        printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(file.GetPath())));
    }
    printer.setDocName(QString::fromStdString(PlainPrintLine(jobName)));
}

void PrintJob::Open(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName)
{
    Impl& job = *m_impl;
    job.SetUp(settings, pdfPath, jobName);
    job.canvas = std::make_unique<Canvas>(job.printer);
    if (!job.canvas->IsActive()) {
        job.canvas.reset();
        job.file.Remove();
        ThrowWriteError(job.target, 0, __LINE__);
    }
    job.state = Impl::State::Printing;
}

void PrintJob::OpenForEngine(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName,
                             const EnginePrintRange& range)
{
    Impl& job = *m_impl;
    const bool allPages = range.fromPage == 0 && range.toPage == 0;
    if (!allPages && (range.fromPage < 1 || range.toPage < range.fromPage))
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    if (range.copies < 1 || range.copies > kMaxPrintCopies)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    job.SetUp(settings, pdfPath, jobName);
    if (job.printer.resolution() > kEngineRasterMaxDpi)
        job.printer.setResolution(kEngineRasterMaxDpi);
    job.printer.setCopyCount(range.copies);
    if (allPages)
        job.printer.setPageRanges(QPageRanges());
    else
        job.printer.setFromTo(range.fromPage, range.toPage);
    job.engine = true;
    job.state = Impl::State::Printing;
}

QPrinter& PrintJob::GetPrinter()
{
    m_impl->RequirePrinting();
    if (!m_impl->engine)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return m_impl->printer;
}

std::string PrintJob::GetTemporaryPdfPath() const
{
    m_impl->RequirePrinting();
    return m_impl->pdf ? m_impl->file.GetPath() : std::string();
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
    if (m_impl->engine)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    if (!m_impl->canvas->IsActive())
        ThrowWriteError(m_impl->target, 0, __LINE__);
    return *m_impl->canvas;
}

void PrintJob::NewPage()
{
    m_impl->RequirePrinting();
    if (m_impl->engine)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    if (!m_impl->canvas->IsActive() || !m_impl->printer.newPage())
        ThrowWriteError(m_impl->target, 0, __LINE__);
}

void PrintJob::Finish()
{
    Impl& job = *m_impl;
    job.RequirePrinting();
    job.state = Impl::State::Ended;
    // The engine's painter ended with its print.
    const bool ended = job.engine || job.canvas->End();
    if (!job.pdf) {
        if (!ended || job.printer.printerState() == QPrinter::Error)
            ThrowWriteError(job.target, 0, __LINE__);
        return;
    }
    int error = 0;
    if (!job.engine) {
        error = ended && IsCompletePdfFile(job.file.GetFd()) ? 0 : kUnknownFailure;
        // The rename must not reach the disk before the data does.
        if (error == 0 && ::fsync(job.file.GetFd()) != 0 && errno != EINVAL)
            error = errno;
    } else {
        // The engine writes the file by its name and may have put a new file in its place:
        // what the name holds now is what the rename commits.
        error = CheckAndSyncByName(job.file.GetPath());
    }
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
