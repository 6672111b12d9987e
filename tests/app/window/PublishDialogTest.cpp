// Publish to Web and its site dialog on the real widgets: sites added, stored and chosen, the
// password prompted for a site without a stored one, bad sites refused with the dialog open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "WindowTestSupport.h"
#include "app/MapDoc.h"
#include "app/publish/PublishCredentials.h"
#include "app/publish/PublishSites.h"
#include "app/window/PublishDlg.h"
#include "app/window/PublishSiteDlg.h"
#include "foundation/RunState.h"
#include "maps/ErrMapStyle.h"
#include "maps/SiteMap.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

using window_test::Control;
using window_test::ModalAnswers;
using window_test::RecordedReports;

// Fills the site dialog the answers get and presses OK.
std::function<void(QWidget*)> FillSite(std::string name, std::string url, std::string user, std::string password = "",
                                       bool remember = false)
{
    // Captures the arguments by value, since the answers call the lambda after FillSite has
    // returned.
    return [=](QWidget* modal) {
        // keyClicks types one character at a time, so the dialog's text-change handlers run as
        // they would for a user.
        QTest::keyClicks(Control<QLineEdit>(*modal, "name"), QString::fromStdString(name));
        QTest::keyClicks(Control<QLineEdit>(*modal, "url"), QString::fromStdString(url));
        QTest::keyClicks(Control<QLineEdit>(*modal, "user"), QString::fromStdString(user));
        // With the default empty password this types nothing.
        QTest::keyClicks(Control<QLineEdit>(*modal, "password"), QString::fromStdString(password));
        Control<QCheckBox>(*modal, "remember")->setChecked(remember);
        // Pressing OK goes through the dialog's own checks, the same as a click by a user.
        QTest::mouseClick(Control<QPushButton>(*modal, "ok"), Qt::LeftButton);
    };
}

class PublishDialogTest : public testing::Test {
protected:
    TempDir dir;
    // Declared after dir and built from it; each test gets its own settings database and netrc
    // path, so sites and passwords do not carry over between tests.
    SettingsStore store{dir / "settings.sqlite"};
    std::string netrc = dir / "publish.netrc";
};

TEST_F(PublishDialogTest, AddAChooseItAndPublishWithThePromptedPassword)
{
    // An empty string from SavePublishSites means it succeeded.
    ASSERT_EQ(SavePublishSites({{"web1", "file:///srv/www/", "", 0}}, &store), "");
    CPublishDlg dialog(nullptr, &store, netrc);
    auto* list = Control<QTreeWidget>(dialog, "sites");
    // The one stored site shows as one row.
    ASSERT_EQ(list->topLevelItemCount(), 1);

    ModalAnswers answers;
    answers.OnDialog(FillSite("dav", "https://dav.example.org/site/", "ann"));
    // Add opens the site dialog modally, and the queued FillSite answers it.
    QTest::mouseClick(Control<QPushButton>(dialog, "add"), Qt::LeftButton);
    ASSERT_TRUE(answers.AllUsed());
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Column 1 holds the site's URL.
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "https://dav.example.org/site/");
    // Add writes to the store at once, without waiting for the publish dialog to end.
    EXPECT_EQ(LoadPublishSites(&store).size(), 2u) << "stored at once";
    // With no password and remember off, the netrc file is never created.
    EXPECT_FALSE(std::filesystem::exists(netrc)) << "no password to remember";

    dialog.SelectRow(1);
    answers.OnDialog([](QWidget* modal) {
        auto* prompt = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(prompt, nullptr);
        // The prompt masks what is typed.
        EXPECT_EQ(prompt->textEchoMode(), QLineEdit::Password);
        prompt->setTextValue(QStringLiteral("typed pw"));
        prompt->accept();
    });
    // The chosen site has no stored password, so publishing prompts for one before the dialog
    // accepts.
    QTest::mouseClick(Control<QPushButton>(dialog, "publishButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.AllUsed());
    ASSERT_TRUE(dialog.GetChoice());
    EXPECT_EQ(dialog.GetChoice()->site, "dav");
    EXPECT_EQ(dialog.GetChoice()->password, "typed pw");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PublishDialogTest, ARememberedPasswordIsNotAskedAndCancelChoosesNothing)
{
    CPublishDlg dialog(nullptr, &store, netrc);
    ModalAnswers answers;
    // remember is true with a password, so the credential goes to the netrc file.
    answers.OnDialog(FillSite("ftp", "ftp://files.example.org/www/", "bob", "kept pw", true));
    QTest::mouseClick(Control<QPushButton>(dialog, "add"), Qt::LeftButton);
    ASSERT_TRUE(answers.AllUsed());
    std::string error;
    // Looked up by the host taken from the site's URL together with the user.
    EXPECT_EQ(LookupPublishCredential("files.example.org", "bob", &error, netrc)->password, "kept pw");
    EXPECT_EQ(LoadPublishSites(&store).at(0).user, "bob");

    dialog.SelectRow(0);
    // No answer is queued here, because the remembered password means no prompt is expected.
    QTest::mouseClick(Control<QPushButton>(dialog, "publishButton"), Qt::LeftButton);
    ASSERT_TRUE(dialog.GetChoice());
    // The choice carries no password; the stored credential serves instead.
    EXPECT_EQ(dialog.GetChoice()->password, "") << "publish.netrc's password is used";

    // A second dialog over the same store lists the site added above.
    CPublishDlg cancelled(nullptr, &store, netrc);
    cancelled.SelectRow(0);
    QTest::mouseClick(Control<QPushButton>(cancelled, "cancel"), Qt::LeftButton);
    EXPECT_FALSE(cancelled.GetChoice());
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(PublishDialogTest, ABadSiteIsRefusedWithTheDialogOpen)
{
    RecordedReports reports;
    ASSERT_EQ(SavePublishSites({{"Web1", "file:///srv/www/", "", 0}}, &store), "");
    // Gets the stored sites so that a new name can be checked against them.
    CPublishSiteDlg site(PublishSite(), false, LoadPublishSites(&store), SIZE_MAX);
    // "WEB1" against the stored "Web1": the expected refusal shows the name comparison ignores
    // case.
    QTest::keyClicks(Control<QLineEdit>(site, "name"), QStringLiteral("WEB1"));
    QTest::keyClicks(Control<QLineEdit>(site, "url"), QStringLiteral("http://u:p@h/"));
    EXPECT_TRUE(Control<QCheckBox>(site, "plain")->isEnabled()) << "http may send it in the clear";
    // Shown so that isVisible can prove the dialog stays open after a refusal.
    site.show();
    QTest::mouseClick(Control<QPushButton>(site, "ok"), Qt::LeftButton);
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("already a site named"), std::string::npos) << reports.texts[0];
    EXPECT_TRUE(site.isVisible());
    Control<QLineEdit>(site, "name")->setText(QStringLiteral("other"));
    // With the name fixed, the URL carrying "u:p@" is refused next, with a message about the user
    // name.
    QTest::mouseClick(Control<QPushButton>(site, "ok"), Qt::LeftButton);
    ASSERT_EQ(reports.texts.size(), 2u);
    EXPECT_NE(reports.texts[1].find("user name"), std::string::npos) << reports.texts[1];
    // setText replaces the field, unlike keyClicks, which appends.
    Control<QLineEdit>(site, "url")->setText(QStringLiteral("sftp://h/www/"));
    EXPECT_FALSE(Control<QCheckBox>(site, "plain")->isEnabled()) << "sftp always encrypts";
    QTest::mouseClick(Control<QPushButton>(site, "ok"), Qt::LeftButton);
    // No third report: this time OK succeeds and the dialog accepts.
    EXPECT_EQ(reports.texts.size(), 2u);
    EXPECT_EQ(site.result(), QDialog::Accepted);
}

} // namespace

namespace {

// The document's Publish without a name in the program with its window: the window's dialog
// chooses the site, the prompted password goes with the request, and the service gets the map
// folder; Cancel publishes nothing and reports nothing.
TEST(PublishFromTheWindow, TheServiceGetsFolderSiteAndPromptedPassword)
{
    window_test::WindowApp app;
    ASSERT_TRUE(app.started);
    RecordedReports reports;
    TempDir dir;
    // A bare map with an error style; SetPaths puts its document in the temporary folder.
    auto map = CreateSiteMap(std::make_unique<CErrMapStyle>());
    map->SetPaths(dir / "site.qchk", true);
    // The expected folder is the parent directory of the map's page path.
    const std::string folder = std::filesystem::path(map->GetPagePath()).parent_path().string();
    CSiteMap::SetCurrentMap(std::move(map));
    std::vector<PublishRequest> requests;
    // The fake service records each request, reports progress 1 of 1 and succeeds.
    SetPublishingService([&](const PublishRequest& request, const PublishProgress& progress, const PublishStop&) {
        requests.push_back(request);
        progress(1, 1);
        PublishResult result;
        result.ok = true;
        return result;
    });

    ModalAnswers answers;
    // First run: the window's publish dialog is cancelled straight away.
    answers.OnDialog([](QWidget* modal) { QTest::mouseClick(Control<QPushButton>(*modal, "cancel"), Qt::LeftButton); });
    // Publish with an empty name asks for a site through the dialog; Cancel makes it return false.
    EXPECT_FALSE(GetMapDoc()->Publish(""));
    EXPECT_TRUE(requests.empty());

    answers.OnDialog([&answers](QWidget* modal) {
        auto* dialog = dynamic_cast<CPublishDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Later, from the dialog's own loop: the answers' timer does not fire inside its own action.
        QTimer::singleShot(0, dialog, [&answers, dialog] {
            // Queued before Add is clicked, because Add opens its site dialog modally.
            answers.OnDialog(FillSite("dav", "https://dav.example.org/", "ann"));
            QTest::mouseClick(Control<QPushButton>(*dialog, "add"), Qt::LeftButton);
            // Queued before Publish, which prompts because the new site has no stored password.
            answers.OnDialog([](QWidget* prompt) {
                // static_cast depends on this modal being the password prompt queued for this
                // step.
                static_cast<QInputDialog*>(prompt)->setTextValue(QStringLiteral("only now"));
                static_cast<QInputDialog*>(prompt)->accept();
            });
            QTest::mouseClick(Control<QPushButton>(*dialog, "publishButton"), Qt::LeftButton);
        });
    });
    EXPECT_TRUE(GetMapDoc()->Publish(""));
    EXPECT_TRUE(answers.AllUsed());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, folder);
    EXPECT_EQ(requests[0].site, "dav");
    EXPECT_EQ(requests[0].password, "only now");
    // A successful publish reports nothing.
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_EQ(GetRunState(), kRunIdle);

    // Clears the process-wide service and map so later tests see neither.
    SetPublishingService(nullptr);
    CSiteMap::SetCurrentMap(nullptr);
}

} // namespace
