// A written source view in the visible web view with scripts on: nothing of the hostile source
// runs or loads, the title is the template's, and the selected marker is scrolled into view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEngineView>
#include <QWidget>

#include <fstream>
#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "engine/EngineTestSupport.h"
#include "engines/browser/WebPage.h"
#include "foundation/XmlDoc.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/SourceViewWriter.h"
#include "maps/sourceview/ViewPageThread.h"
#include "platform/QuietMode.h"
#include "platform/Url.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"

TEST(SourceViewEngine, HostileSourceStaysTextAndTheMarkerIsShown)
{
    InitXmlLayer();
    SetQuietMode(false);
    // The loopback server records every request it receives, and the image URL in the source
    // points at it, so an empty request list at the end shows that none of the source's markup
    // loaded anything.
    LoopbackServer server;
    std::string source = "<script>alert(1)</script>\n<!-- x -->\n-->\n]]>\n\"><img src=x onerror=alert(1)>\n"
                         "' onmouseover='x\n</span></div></body></html>\n&lt;b&gt;\n<img src='" +
                         server.Url("127.0.0.1", "/seen.png") + "'>\n";
    for (int line = 10; line <= 300; ++line)
        source += "<p>line " + std::to_string(line) + "</p>\n";
    // Each text field of the issue holds markup or quotes, so the issue texts must come out as
    // inert text just like the source.
    SourceViewIssue issue;
    issue.ruleId = "Err'\"</script>";
    issue.priority = 1;
    issue.description = "<script>alert(2)</script>";
    issue.detail = "<img src=x onerror=alert(3)>";
    issue.help = "<a href='javascript:alert(4)'>h</a>";
    issue.positions = {{300, 1}};

    CXmlDoc model;
    model.LoadXML("<doc wsx-fullurl='http://www.qtest.localhost/a' wsx-mime-type='text/html'/>");
    CXmlDoc stylesheet;
    stylesheet.Load(std::string(QV_SOURCE_DIR) + "/data/Templates/Reports/" + kSourceViewTemplateName,
                    XmlSourceKind::Own);
    stylesheet.SetXslParam("graphicsDirUrl", CreateFileUrl(std::string(QV_SOURCE_DIR) + "/data/Graphics/Report/"));
    // The model is transformed with the shipped template to give the frame that the view is
    // written into, and the model's full URL is the one the expected title shows.
    std::string t = model.TransformToString(stylesheet);

    TempDir dir;
    std::string path = dir / "v.view.htm";
    {
        std::string view;
        CXmlOutput out(view);
        WriteSourceView(source, t, {issue}, 300, 1, CreateFileUrl(std::string(QV_SOURCE_DIR) + "/data/Graphics/"), out);
        std::ofstream(path, std::ios::binary) << view;
    }

    std::unique_ptr<IBrowserView> view = GetBrowserEngine().CreateView();
    ASSERT_NE(view, nullptr);
    auto* widget = static_cast<QWidget*>(view->Widget());
    widget->resize(640, 480);
    widget->show();
    ASSERT_TRUE(view->NavigateUrl(CreateFileUrl(path), 0));
    // Waits up to 15 seconds for the load to finish before any page state is read.
    ASSERT_TRUE(PumpUntil([&view] { return view->GetDocumentComplete() == 1; }, 15000));
    EXPECT_FALSE(view->LoadFailed());
    EXPECT_EQ(view->CurrentTitle(), "Source of http://www.qtest.localhost/a");
    EXPECT_TRUE(PumpUntil(
        [&view] {
            std::optional<BrowserRect> scroll = view->GetScrollPosition();
            return scroll && scroll->top > 0;
        },
        5000));
    // The loaded page may hold exactly two script elements, so any script element taken from the
    // source or the issue would raise this count.
    EXPECT_EQ(view->RunScriptSync("String(document.getElementsByTagName('script').length)", 5000).value_or(""), "2");
    auto* page = qobject_cast<CWebPage*>(static_cast<QWebEngineView*>(view->Widget())->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SuppressedCount(), 0);
    EXPECT_TRUE(server.Requests().empty());
}
