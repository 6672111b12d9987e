// The Site and Page Properties sheets.
#include "app/window/PropertyPages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/DocumentSeams.h"
#include "app/IssueTree.h"
#include "app/MapDoc.h"
#include "app/SheetValues.h"
#include "app/UiText.h"
#include "app/window/ErrList.h"
#include "app/window/ProbsDlg.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/HttpStatusTable.h"
#include "maps/MapTree.h"
#include "platform/gfx/QtPixels.h"

namespace {

constexpr uint32_t kIdsPageProperties = 40010;
constexpr uint32_t kIdsSiteProperties = 40017;
constexpr uint32_t kIdsNewPage = 40193;
constexpr int32_t kStatusUserPage = 1003;
constexpr int kShortTitleLimit = 255;

// Builds a read-only value row: plain-text format so any markup in page data shows as typed, and
// selectable by mouse so the value can be copied.
QLabel* MakeValue(QWidget* parent, const char* name, const std::string& text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(PlainUiText(text, true));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Counts the node's children by walking the sibling chain from its first child; a page with no
// node in the tree gives 0.
int CountChildren(const CPage& page)
{
    int count = 0;
    if (const CTreePageStruct* node = GetPageNode(page))
        for (const CTreePageStruct* child = node->GetFirstChild(); child != nullptr; child = child->GetNext())
            ++count;
    return count;
}

// Converts to ARGB32 first so each scan line can be read as 32-bit QRgb words; without a mask
// colour the converted image is returned unchanged.
QImage ToImage(const Picture& picture, std::optional<uint32_t> maskColour)
{
    QImage image = WrapPixelView(picture.View()).convertToFormat(QImage::Format_ARGB32);
    if (!maskColour)
        return image;
    // The mask is a COLORREF (0x00BBGGRR); the image's pixels are 0xAARRGGBB.
    const QRgb mask = qRgb(*maskColour & 0xFF, (*maskColour >> 8) & 0xFF, (*maskColour >> 16) & 0xFF);
    // Each pixel's alpha is forced to 0xFF before the compare, so pixel alpha is ignored; e.g.
    // mask 0x00FF0080 gives qRgb(0x80, 0x00, 0xFF) = 0xFF8000FF, and pixels 0x7F8000FF and
    // 0xFF8000FF both become 0, fully transparent.
    for (int y = 0; y < image.height(); ++y) {
        // The cast holds because Format_ARGB32 stores one 32-bit QRgb per pixel.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] | 0xFF000000) == mask)
                row[x] = 0;
    }
    return image;
}

} // namespace

// The page-type choice ---------------------------------------------------------------------------

void CPageTypeComboAdaptor::Clear()
{
    m_combo.clear();
    // Leaves no item chosen; GetStockImage reads index -1 as "keep the page's own stock image".
    m_combo.setCurrentIndex(-1);
}

void CPageTypeComboAdaptor::AddItem(const std::string& text, const Picture& picture,
                                    std::optional<uint32_t> maskColour, int key)
{
    // The key becomes the item's user data, which GetStockImage reads back with currentData(); the
    // picture passes through ToImage so the mask colour turns transparent.
    m_combo.addItem(QIcon(QPixmap::fromImage(ToImage(picture, maskColour))), PlainUiText(text, true), key);
}

void CPageTypeComboAdaptor::Select(int index)
{
    m_combo.setCurrentIndex(index);
}

// General of the site ----------------------------------------------------------------------------

CSitePage::CSitePage(SiteFacts facts) : CPropPage(QStringLiteral("General")), m_facts(std::move(facts))
{
    setObjectName(QStringLiteral("page166"));
}

void CSitePage::Load()
{
    // The form is built in Load, which the sheet calls once when the page is added, so the facts
    // are shown as they were when the sheet opened.
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Title:"), MakeValue(this, "ctl10031", m_facts.title));
    layout->addRow(QStringLiteral("Folder:"),
                   MakeValue(this, "ctl10058", m_facts.folder.empty() ? "Not saved yet." : m_facts.folder));
    layout->addRow(QStringLiteral("Size:"), MakeValue(this, "ctl10059", FormatByteCount(m_facts.fileSize)));
    // The start address sits in a read-only edit rather than a label, so a long address can be
    // scrolled and selected.
    QLineEdit* start = MakeEdit(this, "ctl10000");
    start->setText(PlainUiText(m_facts.startAddress, true));
    start->setReadOnly(true);
    layout->addRow(QStringLiteral("Start page:"), start);
    layout->addRow(QStringLiteral("Pages:"), MakeValue(this, "ctl10057", std::to_string(m_facts.pageCount)));
}

// General of a page ------------------------------------------------------------------------------

CFilePage::CFilePage(CPage& page) : CPropPage(QStringLiteral("General")), m_page(page)
{
    setObjectName(QStringLiteral("page154"));
    // The edits, boxes and combo are made here rather than in Load because Save and GetStockImage
    // read them; Load only fills them and lays them out.
    m_title = MakeEdit(this, "ctl10031");
    m_onMap = new QCheckBox(QStringLiteral("Show on &Map"), this);
    m_onMap->setObjectName(QStringLiteral("ctl10035"));
    m_changed = new QCheckBox(QStringLiteral("Mark as &Changed"), this);
    m_changed->setObjectName(QStringLiteral("ctl10036"));
    m_shortTitle = MakeEdit(this, "ctl10029");
    m_shortTitle->setMaxLength(kShortTitleLimit);
    m_address = MakeEdit(this, "ctl10000");
    m_pictures = new QComboBox(this);
    m_pictures->setObjectName(QStringLiteral("ctl10136"));
    m_pictures->setIconSize(QSize(60, 44));
    m_pictureName = new QLabel(this);
    m_pictureName->setObjectName(QStringLiteral("ctl10137"));
    m_pictureName->setTextFormat(Qt::PlainText);
    // Keeps the name under the combo in step with the chosen picture, including the changes
    // FillPageTypeCombo makes while filling.
    connect(m_pictures, &QComboBox::currentIndexChanged, this, [this] { ShowPictureName(); });
}

void CFilePage::Load()
{
    const CPage& page = m_page;
    const CPageHeaders& headers = page.GetHeaders();
    m_shownTitle = QString::fromStdString(page.GetTitle().str());
    m_title->setText(m_shownTitle);
    const CLink* own = page.FindOwnLink();
    // Show on Map is ticked only when the flag is set and the page has a followable own link;
    // since Save writes the box back unconditionally, a page lacking such a link loses kPageOnMap
    // on OK.
    m_onMap->setChecked(page.HasFlag(kPageOnMap) && own != nullptr && own->IsFollowable());
    m_changed->setChecked(page.HasFlag(kPageRefetch));
    // The shown short title is cut to kShortTitleLimit, and the cut text is what Save compares
    // against, so a longer stored title is kept unless the user edits it.
    m_shownShortTitle = QString::fromStdString(page.GetShortTitle().str()).left(kShortTitleLimit);
    m_shortTitle->setText(m_shownShortTitle);
    m_shownAddress = page.GetUrl().str();
    m_address->setText(QString::fromStdString(m_shownAddress));
    // The original URL edit is not kept as a member because Save never reads it; it stays empty
    // when the page has no own link.
    QLineEdit* written = MakeEdit(this, "ctl10002");
    written->setText(PlainUiText(own != nullptr ? own->GetWrittenUrl().str() : std::string(), true));
    written->setReadOnly(true);

    // The page's own picture, else the picture of its status.
    const Dib8* picture = m_page.GetThumbnail();
    // Without a thumbnail, the picture of the page's HTTP status is used instead.
    if (picture == nullptr) {
        // The status pictures are made by a check or a dashboard; an opened check may not have them.
        try {
            // A CError thrown here is taken by CErrorHolder and not passed on, so the sheet still
            // opens with whatever GetStatusBitmap then returns.
            CWeb::LoadPictures();
        } catch (CError* e) {
            CErrorHolder held(e);
        }
        picture = CWeb::GetStatusBitmap(HttpStatusInfo(page.GetStatus()).icon);
    }
    // The adaptor only holds a reference to the combo, so it can live on the stack for the
    // duration of the fill.
    CPageTypeComboAdaptor adaptor(*m_pictures);
    FillPageTypeCombo(picture, adaptor, page.GetStockImage());
    // Called directly so the label matches even when filling emits no index change.
    ShowPictureName();

    auto* layout = new QFormLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_pictures);
    top->addWidget(m_title, 1);
    layout->addRow(top);
    layout->addRow(QString(), m_pictureName);
    auto* marks = new QHBoxLayout;
    marks->addWidget(m_onMap);
    marks->addWidget(m_changed);
    marks->addStretch(1);
    layout->addRow(marks);
    // Giving each label the field as buddy makes the & mnemonic in its text move focus to that
    // field.
    auto addRow = [&](const char* text, QWidget* field) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(field);
        layout->addRow(label, field);
    };
    addRow("&Short Title:", m_shortTitle);
    addRow("&Full URL:", m_address);
    addRow("&Original URL:", written);
    layout->addRow(QStringLiteral("Status:"),
                   MakeValue(this, "ctl10001", PageStatusLine(page.GetStatus(), page.GetStatusText())));
    layout->addRow(QStringLiteral("Modified:"), MakeValue(this, "ctl10078", PageModifiedText(headers.lastModified)));
    layout->addRow(QStringLiteral("Expires:"), MakeValue(this, "ctl10079", PageExpiresText(headers.expires)));
    layout->addRow(QStringLiteral("Child Pages:"), MakeValue(this, "ctl10080", std::to_string(CountChildren(page))));
}

void CFilePage::ShowPictureName()
{
    m_pictureName->setText(m_pictures->currentText());
}

int32_t CFilePage::GetStockImage() const
{
    // With no item chosen (index -1) the page's current stock image is returned; otherwise the key
    // AddItem stored with the item.
    return m_pictures->currentIndex() >= 0 ? m_pictures->currentData().toInt() : m_page.GetStockImage();
}

void CFilePage::Save()
{
    // Title and short title are written only when their text differs from what Load showed.
    if (m_title->text() != m_shownTitle)
        m_page.SetTitle(m_title->text().toStdString());
    if (m_shortTitle->text() != m_shownShortTitle)
        m_page.SetShortTitle(m_shortTitle->text().toStdString());
    // Both flags are always written from their boxes, whether or not the user touched them.
    m_page.SetFlag(kPageOnMap, m_onMap->isChecked());
    m_page.SetFlag(kPageRefetch, m_changed->isChecked());
    const std::string address = m_address->text().toStdString();
    // A changed address is written only through the page's own link; with no own link the edit is
    // dropped.
    if (address != m_shownAddress)
        if (CLink* own = m_page.FindOwnLink())
            own->SetAddressText(address);
}

// Page Issues ------------------------------------------------------------------------------------

CErrPage::CErrPage(const CPage* page) : CPropPage(QStringLiteral("Page Issues")), m_page(page)
{
    setObjectName(QStringLiteral("page156"));
    // The list is made in the constructor so List() is valid before Load runs.
    m_list = new CErrList(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
}

void CErrPage::Load()
{
    // A null page means the whole check; when FindWeb finds no web the list stays empty.
    if (m_page != nullptr)
        m_list->FillForPage(*m_page);
    else if (const CWeb* web = FindWeb())
        m_list->FillForCheck(*web);
}

// The sheets -------------------------------------------------------------------------------------

int ShowSiteProperties(QWidget* owner, int startPage)
{
    // In an automatic run no sheet is built and the caller gets kDialogCancel.
    if (IsAutomaticRun())
        return kDialogCancel;
    const CMapDoc* document = GetMapDoc();
    // Without a document the title and path passed to DescribeSite are empty.
    SiteFacts facts = DescribeSite(document != nullptr ? document->GetTitle() : std::string(),
                                   document != nullptr ? document->GetPathName() : std::string(), FindWeb());
    CPropSheetEx sheet(UiText(kIdsSiteProperties), owner);
    sheet.setObjectName(QStringLiteral("sheetSiteProperties"));
    sheet.resize(520, 460);
    sheet.AddPage(new CSitePage(std::move(facts)));
    sheet.AddPage(new CErrPage(nullptr));
    // Set after both pages are added, because the index is limited to the last page present.
    sheet.SetStartPage(startPage);
    return sheet.DoModal();
}

namespace {

PageSheetResult RunPageSheet(QWidget* owner, const QString& caption, CPage& page, bool withIssues, int startPage)
{
    PageSheetResult result;
    // Starts from the page's current stock image, which is what the caller gets back unless the
    // sheet is accepted.
    result.stockImage = page.GetStockImage();
    if (IsAutomaticRun())
        return result;
    CPropSheetEx sheet(caption, owner);
    sheet.setObjectName(QStringLiteral("sheetPageProperties"));
    sheet.resize(520, 520);
    // Kept as a raw pointer; the sheet owns the page and lives until this function returns, so
    // general is still valid after DoModal for GetStockImage.
    auto* general = new CFilePage(page);
    sheet.AddPage(general);
    // Pages with status kStatusUserPage, and every new page, get no Page Issues tab.
    if (withIssues && page.GetStatus() != kStatusUserPage)
        sheet.AddPage(new CErrPage(&page));
    sheet.SetStartPage(startPage);
    // kDialogOk comes back only after accept found every page valid and saved them all.
    result.accepted = sheet.DoModal() == kDialogOk;
    if (result.accepted)
        result.stockImage = general->GetStockImage();
    return result;
}

} // namespace

PageSheetResult CPageSheets::NewPage(CPage& page)
{
    // A new page gets only the General tab and always opens on it.
    return RunPageSheet(m_owner, UiText(kIdsNewPage), page, false, 0);
}

PageSheetResult CPageSheets::PageProperties(CPage& page, int startPage)
{
    return RunPageSheet(m_owner, UiText(kIdsPageProperties), page, true, startPage);
}

void CPageSheets::SiteProperties(int startPage)
{
    ShowSiteProperties(m_owner, startPage);
}

void InstallPropertySheets(QWidget* owner)
{
    // owner is captured as a pointer, so these hooks must be removed with RemovePropertySheets
    // before owner goes away.
    SetSitePropertiesSheet([owner](int startPage) { ShowSiteProperties(owner, startPage); });
    SetIssueTreeFactory(
        [](QWidget* parent) -> QWidget* {
            // Each call builds a fresh list over the whole check, parented to the widget the
            // caller passes.
            auto* list = new CErrList(parent);
            if (const CWeb* web = FindWeb())
                list->FillForCheck(*web);
            return list;
        },
        owner);
}

void RemovePropertySheets()
{
    // Passing nulls takes both hooks away.
    SetSitePropertiesSheet(nullptr);
    SetIssueTreeFactory(nullptr, nullptr);
}
