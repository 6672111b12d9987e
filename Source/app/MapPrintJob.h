// A print job as the print view's target: the map's pages on a listed printer or into a PDF file
// that replaces its target only once whole. Header only, so that the application library needs
// no print support; whoever uses it links the printing layer (qv_print).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/MapPrintView.h"
#include "engines/print/PrintJob.h"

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
