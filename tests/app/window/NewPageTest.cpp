// The tree pane's New Page over the fixture check: the sheet it opens, Cancel leaving the check,
// the document and the tree as they were, OK making a page of its own under the selected page (in
// the model, the map tree and the pane), odd addresses, and the made pages saved and opened
// again where they were.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "FixtureCheck.h"
#include "WindowTestSupport.h"
#include "app/MapDoc.h"
#include "app/window/MapTreeView.h"
#include "app/window/PropSheetEx.h"
#include "crawl/HttpStatus.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "support/TempDir.h"

namespace {

using window_test::Control;
using window_test::ModalAnswers;
using window_test::OpenCheck;
using window_test::PumpUntil;

constexpr uint32_t kCmdNewPage = 32838;
constexpr uint32_t kCmdPageIssues = 32840;

void Press(QWidget& sheet, const char* button)
{
    Control<QPushButton>(sheet, button)->click();
}

// The fixture check open, with a page item that has children below the start page.
class NewPage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(check.Open());
        item = check.Item([](const CPage& page, const QTreeWidgetItem& each) {
            return page.GetDepth() > 1 && each.childCount() > 0;
        });
        ASSERT_NE(item, nullptr);
        parent = CMapTreeView::PageOf(item);
    }

    OpenCheck check;
    QTreeWidgetItem* item = nullptr;
    CPage* parent = nullptr;
};

std::vector<int32_t> ChildIds(const CPage& page)
{
    std::vector<int32_t> ids;
    for (const CTreePageStruct* child = GetPageNode(page)->GetFirstChild(); child != nullptr; child = child->GetNext())
        ids.push_back(child->GetPage()->GetPageId());
    return ids;
}

TEST_F(NewPage, CancelLeavesTheCheckAsItWas)
{
    check.Select(check.tree->RootItem());
    EXPECT_FALSE(check.Action(kCmdNewPage).isEnabled()) << "not on the root";
    check.Select(item);
    ASSERT_TRUE(check.Action(kCmdNewPage).isEnabled());

    const int32_t pages = GetWeb().CountPages();
    const size_t links = parent->GetOutgoingLinks().size();
    const size_t indexed = GetWeb().GetIndexSize();
    const std::vector<int32_t> children = ChildIds(*parent);
    const int items = item->childCount();
    std::string shownAddress;
    ModalAnswers answers;
    answers.OnDialog([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPropSheetEx*>(modal);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "New Page");
        EXPECT_EQ(sheet->PageCount(), 1);
        EXPECT_EQ(Control<QLineEdit>(*sheet, "ctl10031")->text(), "New Page");
        EXPECT_EQ(Control<QLineEdit>(*sheet, "ctl10029")->text(), "newpage.htm");
        shownAddress = Control<QLineEdit>(*sheet, "ctl10000")->text().toStdString();
        EXPECT_EQ(Control<QLabel>(*sheet, "ctl10001")->text(), "User created page");
        Control<QLineEdit>(*sheet, "ctl10031")->setText("dropped");
        Press(*sheet, "ctl2");
    });
    EXPECT_EQ(check.tree->NewPageUnderSelected(), nullptr);
    EXPECT_TRUE(answers.AllUsed());
    // The address is the owner page's folder and "newpage.htm".
    const std::string base = parent->GetBaseLink().GetAbsoluteUrl().str();
    EXPECT_EQ(shownAddress, base.substr(0, base.rfind('/') + 1) + "newpage.htm");

    EXPECT_EQ(GetWeb().CountPages(), pages);
    EXPECT_EQ(parent->GetOutgoingLinks().size(), links);
    EXPECT_EQ(GetWeb().GetIndexSize(), indexed);
    EXPECT_EQ(GetWeb().FindLinkOfUrl(shownAddress), nullptr);
    EXPECT_EQ(ChildIds(*parent), children);
    EXPECT_EQ(item->childCount(), items);
    EXPECT_FALSE(GetMapDoc()->IsModified());
    EXPECT_FALSE(check.timer->IsRunning());
    bool titled = false;
    GetWeb().ForEachPage([&](CPage& page) { titled = titled || page.GetTitle().str() == "dropped"; });
    EXPECT_FALSE(titled);
}

TEST_F(NewPage, OkAddsPagesThatSaveAndOpenWhereTheyWere)
{
    const int32_t parentId = parent->GetPageId();
    const int32_t pages = GetWeb().CountPages();
    const std::string root = parent->GetSite()->GetStartLink().GetRootUrl();
    ModalAnswers answers;

    struct Made {
        int32_t id;
        int32_t parentId;
        std::string title;
        std::string address;
        int32_t stockImage;
    };
    std::vector<Made> made;
    // Fills the sheet (an empty text leaves the field as it is) and presses OK under item.
    auto makePage = [&](QTreeWidgetItem* under, const std::string& title, const std::string& address, int picture) {
        check.Select(under);
        EXPECT_TRUE(check.Action(kCmdNewPage).isEnabled());
        const int items = under->childCount();
        answers.OnDialog([&](QWidget* modal) {
            if (!title.empty())
                Control<QLineEdit>(*modal, "ctl10031")->setText(QString::fromStdString(title));
            if (!address.empty())
                Control<QLineEdit>(*modal, "ctl10000")->setText(QString::fromStdString(address));
            Control<QComboBox>(*modal, "ctl10136")->setCurrentIndex(picture);
            Press(*modal, "ctl1");
        });
        GetMapDoc()->SetModifiedFlag(false);
        check.Action(kCmdNewPage).trigger();
        CPage* owner = CMapTreeView::PageOf(under);
        CPage* page = owner != nullptr && !owner->GetOutgoingLinks().empty()
                          ? owner->GetOutgoingLinks().back()->GetTargetPage()
                          : nullptr;
        EXPECT_TRUE(page != nullptr && page->GetStatus() == HttpUserCreated);
        if (page == nullptr || page->GetStatus() != HttpUserCreated)
            return static_cast<CPage*>(nullptr);
        EXPECT_EQ(owner->GetOutgoingLinks().back()->GetType(), LinkUserPage);
        EXPECT_EQ(page->GetSite(), GetWeb().GetMainSite());
        EXPECT_EQ(page->GetDepth(), owner->GetDepth() + 1);
        // The map tree's and the pane's last child; the selection stays.
        EXPECT_EQ(CTreePageStruct::GetLastChild(*GetPageNode(*owner)), GetPageNode(*page));
        EXPECT_EQ(under->childCount(), items + 1);
        EXPECT_EQ(CMapTreeView::PageOf(under->child(items)), page);
        EXPECT_TRUE(under->isSelected());
        EXPECT_TRUE(GetMapDoc()->IsModified());
        EXPECT_TRUE(check.timer->IsRunning());
        // No Page Issues for it.
        check.Select(under->child(items));
        EXPECT_FALSE(check.Action(kCmdPageIssues).isEnabled());
        made.push_back({page->GetPageId(), owner->GetPageId(), page->GetTitle().str(), page->GetUrl().str(),
                        page->GetStockImage()});
        return page;
    };

    // A 300-character address is taken whole and found by its address.
    const std::string longAddress = root + "/" + std::string(300 - root.size() - 5, 'a') + ".htm";
    ASSERT_EQ(longAddress.size(), 300u);
    CPage* first = makePage(item, "Plans <b>&</b>", longAddress, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle().str(), "Plans <b>&</b>");
    EXPECT_EQ(first->GetUrl().str(), longAddress);
    EXPECT_EQ(first->GetStockImage(), 2);
    EXPECT_EQ(GetWeb().FindPageOfUrl(longAddress), first);
    // Two in a row: each its own page, in the order made.
    CPage* second = makePage(item, "", "", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(second->GetPageId(), first->GetPageId());
    EXPECT_EQ(second->GetTitle().str(), "New Page");
    EXPECT_EQ(second->GetShortTitle().str(), "newpage.htm");
    const std::vector<int32_t> children = ChildIds(*parent);
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children[children.size() - 2], first->GetPageId());
    EXPECT_EQ(children.back(), second->GetPageId());
    // Under the root's first child, with control characters in its address.
    CPage* third = makePage(check.tree->RootItem()->child(0), "", root + "/a\x01\x1f\x7f" "b.htm", 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetWeb().CountPages(), pages + 3);

    // The map is made again with them (a map that fails to build would stay the old one).
    const CSiteMap* before = CSiteMap::GetCurrentMap();
    check.timer->Advance(900);
    EXPECT_EQ(check.tree->RegenerationCount(), 1);
    ASSERT_NE(CSiteMap::GetCurrentMap(), nullptr);
    EXPECT_NE(CSiteMap::GetCurrentMap(), before);

    // Saved and opened again: the same pages under the same parents, in the same places.
    TempDir folder;
    const std::string path = folder / "made.qchk";
    ASSERT_TRUE(GetMapDoc()->OnSaveDocument(path));
    check.app.App().OpenDocumentFile(window_test::FixtureDocument());
    ASSERT_TRUE(PumpUntil([&] { return !check.tree->IsPlaceholder(); }));
    EXPECT_EQ(GetWeb().CountPages(), pages);
    check.app.App().OpenDocumentFile(path);
    ASSERT_TRUE(PumpUntil([&] { return !check.tree->IsPlaceholder() && GetWeb().CountPages() == pages + 3; }));
    for (const Made& each : made) {
        CPage* page = GetWeb().FindPageById(each.id);
        ASSERT_NE(page, nullptr) << each.title;
        EXPECT_EQ(page->GetStatus(), HttpUserCreated);
        EXPECT_EQ(page->GetTitle().str(), each.title);
        EXPECT_EQ(page->GetUrl().str(), each.address);
        EXPECT_EQ(page->GetStockImage(), each.stockImage);
        ASSERT_NE(GetPageNode(*page), nullptr);
        ASSERT_NE(GetPageNode(*page)->GetParent(), nullptr);
        EXPECT_EQ(GetPageNode(*page)->GetParent()->GetPage()->GetPageId(), each.parentId);
        QTreeWidgetItem* shown = check.tree->ItemOfPage(each.id);
        ASSERT_NE(shown, nullptr) << each.title;
        EXPECT_EQ(CMapTreeView::PageOf(shown->parent())->GetPageId(), each.parentId);
    }
    EXPECT_EQ(ChildIds(*GetWeb().FindPageById(parentId)), children);
}

} // namespace
