// The installed status sink and the two stand-ins.
#include "foundation/StatusSink.h"

#include <atomic>

namespace {

std::atomic<IStatusSink*> g_sink{nullptr};

} // namespace

void SetStatusSink(IStatusSink* sink)
{
    g_sink.store(sink);
}

IStatusSink* GetStatusSink()
{
    return g_sink.load();
}

void CRecordingStatusSink::ShowStatusText(uint32_t paneId, std::string_view text)
{
    Add({false, paneId, std::string(text), 0, 0});
}

void CRecordingStatusSink::ShowProgress(int percent, long extra)
{
    Add({true, 0, {}, percent, extra});
}

void CRecordingStatusSink::Add(Entry entry)
{
    m_entries.push_back(entry);
    // The observer gets its own copy: it may add entries (and so move the vector) while it runs.
    if (onEntry)
        onEntry(entry);
}

std::vector<std::string> CRecordingStatusSink::Texts() const
{
    std::vector<std::string> texts;
    for (const Entry& e : m_entries)
        if (!e.isProgress)
            texts.push_back(e.text);
    return texts;
}

std::vector<int> CRecordingStatusSink::Percents() const
{
    std::vector<int> percents;
    for (const Entry& e : m_entries)
        if (e.isProgress)
            percents.push_back(e.percent);
    return percents;
}
