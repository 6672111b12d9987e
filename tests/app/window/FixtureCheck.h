// The window with the fixture site's check open (saved once per test program by qcrawl) and its
// tree pane filled, the pane's regeneration timer driven by hand.
#pragma once

#include <QAction>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>
#include <string>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/window/MapTreeView.h"
#include "crawl/Page.h"
#include "support/ManualTimer.h"

namespace window_test {

// The window with the fixture check open and its tree filled, the pane's timer by hand.
struct OpenCheck {
    WindowApp app;
    CMainFrame* frame = nullptr;
    CMapTreeView* tree = nullptr;
    ManualTimer* timer = nullptr;

    bool Open()
    {
        if (!app.started || FixtureDocument().empty())
            return false;
        frame = app.Frame();
        tree = frame->TreePane();
        auto manual = std::make_unique<ManualTimer>();
        timer = manual.get();
        tree->SetRegenerationTimer(std::move(manual));
        app.App().OpenDocumentFile(FixtureDocument());
        return PumpUntil([this] { return !tree->IsPlaceholder(); });
    }
    QAction& Action(uint32_t id) { return *frame->Registry().Action(id); }
    void Select(QTreeWidgetItem* item)
    {
        tree->clearSelection();
        tree->setCurrentItem(item);
        item->setSelected(true);
        frame->RefreshCommands();
    }
    // The first item whose page matches.
    QTreeWidgetItem* Item(const std::function<bool(const CPage&, const QTreeWidgetItem&)>& match)
    {
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
            if (const CPage* page = CMapTreeView::PageOf(*it); page != nullptr && match(*page, **it))
                return *it;
        return nullptr;
    }
    QTreeWidgetItem* ItemOf(const std::string& end)
    {
        return Item([&](const CPage& page, const QTreeWidgetItem&) { return page.GetUrl().view().ends_with(end); });
    }
};

} // namespace window_test
