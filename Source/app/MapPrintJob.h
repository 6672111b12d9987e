// The print view's targets over the printing layer: a print job (the map's pages on a listed
// printer or into a PDF file that replaces its target only once whole), and a printer that is
// set up already, as a print preview hands it over. Header only, so that the application library
// needs no print support; whoever uses them links the printing layer (qv_print).
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include <QPrinter>

#include "app/MapPrintView.h"
#include "engines/print/PrintJob.h"
#include "foundation/Error.h"
#include "platform/gfx/Canvas.h"

class CMapPrintJob final : public IMapPrintTarget {
public:
    // pdfPath empty: the printer the settings name.
    CMapPrintJob(PrinterSettings settings, std::string pdfPath, std::string jobName)
        : m_settings(std::move(settings)), m_pdfPath(std::move(pdfPath)), m_jobName(std::move(jobName))
    {
    }

    void Open() override
    {
        m_job = std::make_unique<PrintJob>();
        m_job->Open(m_settings, m_pdfPath, m_jobName);
    }
    int HorizontalResolution() const override { return m_job->HorizontalResolution(); }
    int VerticalResolution() const override { return m_job->VerticalResolution(); }
    Canvas& GetCanvas() override { return m_job->GetCanvas(); }
    void NewPage() override { m_job->NewPage(); }
    void Finish() override
    {
        m_job->Finish();
        m_finished = true;
    }
    // A job not finished removes its temporary file when it goes.
    void Cancel() override { m_job.reset(); }

    bool IsFinished() const { return m_finished; }

private:
    PrinterSettings m_settings;
    std::string m_pdfPath;
    std::string m_jobName;
    std::unique_ptr<PrintJob> m_job;
    bool m_finished = false;
};

// A print preview's printer: the preview shows what was drawn on it and writes nothing itself.
// A cancelled job ends the painting and aborts the printer's run.
class CMapPrinterTarget final : public IMapPrintTarget {
public:
    explicit CMapPrinterTarget(QPrinter& printer) : m_printer(printer) {}

    void Open() override
    {
        m_canvas = std::make_unique<Canvas>(m_printer);
        if (!m_canvas->IsActive())
            Fail(__LINE__);
    }
    int HorizontalResolution() const override { return m_printer.width(); }
    int VerticalResolution() const override { return m_printer.height(); }
    Canvas& GetCanvas() override
    {
        if (!m_canvas || !m_canvas->IsActive())
            Fail(__LINE__);
        return *m_canvas;
    }
    void NewPage() override
    {
        if (!m_printer.newPage())
            Fail(__LINE__);
    }
    void Finish() override
    {
        const bool whole = m_canvas && m_canvas->End();
        m_canvas.reset();
        if (!whole)
            Fail(__LINE__);
    }
    void Cancel() override
    {
        if (m_canvas && m_canvas->IsActive())
            m_printer.abort();
        m_canvas.reset();
    }

private:
    [[noreturn]] void Fail(int line) const
    {
        const std::string name = m_printer.outputFileName().isEmpty() ? m_printer.printerName().toStdString()
                                                                       : m_printer.outputFileName().toStdString();
        throw new CWriteError(name, ErrnoToSystemError(EIO), QV_SOURCE_FILE, line);
    }

    QPrinter& m_printer;
    std::unique_ptr<Canvas> m_canvas;
};
