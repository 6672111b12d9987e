// Where status texts and progress end up on the user-interface thread: the main frame's status
// bar and busy dialog, or a stand-in for runs without a display and for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    // paneId: 0 (the message pane) or 9101 (the statistics pane, which the busy dialog mirrors).
    virtual void ShowStatusText(uint32_t paneId, std::string_view text) = 0;
    // 1-100 shows the bar at that position, 0 hides it.
    virtual void ShowProgress(int percent, long extra) = 0;
};

// Installs the sink (borrowed; null drops everything). User-interface thread.
void SetStatusSink(IStatusSink* sink);
IStatusSink* GetStatusSink();

class CNullStatusSink final : public IStatusSink {
public:
    void ShowStatusText(uint32_t, std::string_view) override {}
    void ShowProgress(int, long) override {}
};

// Keeps everything it is shown, in order, and tells an optional observer about each entry.
class CRecordingStatusSink final : public IStatusSink {
public:
    struct Entry {
        bool isProgress = false;
        uint32_t paneId = 0;
        std::string text;
        int percent = 0;
        long extra = 0;
    };

    void ShowStatusText(uint32_t paneId, std::string_view text) override;
    void ShowProgress(int percent, long extra) override;

    const std::vector<Entry>& Entries() const { return m_entries; }
    std::vector<std::string> Texts() const;
    std::vector<int> Percents() const;
    void Clear() { m_entries.clear(); }

    // Called after each entry is recorded; it may call anything the user-interface thread may.
    std::function<void(const Entry&)> onEntry;

private:
    void Add(Entry entry);

    std::vector<Entry> m_entries;
};

// Installs a sink for a scope and puts the previous one back.
class CScopedStatusSink {
public:
    explicit CScopedStatusSink(IStatusSink* sink) : m_previous(GetStatusSink()) { SetStatusSink(sink); }
    ~CScopedStatusSink() { SetStatusSink(m_previous); }
    CScopedStatusSink(const CScopedStatusSink&) = delete;
    CScopedStatusSink& operator=(const CScopedStatusSink&) = delete;

private:
    IStatusSink* m_previous;
};
