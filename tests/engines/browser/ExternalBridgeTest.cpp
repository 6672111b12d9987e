// window.external of own pages over the web engine: what reaches the interface from an own page
// (converted arguments, answers, rectangles at a zoom), the dashboard's script, and that foreign
// documents (loopback pages, frames, redirects, files elsewhere) get no channel and reach nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "engine/EngineTestSupport.h"
#include "engine/ShownView.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/ScriptInterface.h"

namespace {

// Records every call with the view's address at that moment.
class RecordingScript : public IScriptInterface {
public:
    // The text holds the method name with its arguments as formatted by Note's callers, and is
    // what Has matches. The url lets ExpectNoForeignCall tell which document made the call.
    struct Call {
        std::string text;
        std::string url;
    };
    std::vector<Call> calls;
    // The fixture sets this after making the view, and the view-deleting test clears it. Note
    // reads the address only when it is non-null and otherwise records an empty url.
    IBrowserView* view = nullptr;
    // Run inside RuleOptions (a member's nested loop).
    std::function<void()> duringRuleOptions;

    // An exact, whole-text match: an undefined argument must be looked up as "GetRuleEnabled()",
    // and a NUL inside an argument must be part of the looked-up string.
    bool Has(const std::string& text) const
    {
        for (const Call& call : calls)
            if (call.text == text)
                return true;
        return false;
    }

    // The comma operator records the call before returning. The answers carry quotes, a newline
    // and a two-byte UTF-8 é, so the tests see how they survive the bridge. kProbe's regex looks
    // for the "3.0 ", "Info " and "help " starts.
    std::string Version() override { return Note("Version"), "3.0 \"v\" \xC3\xA9"; }
    std::string SupportInfo() override { return Note("SupportInfo"), "Info \"q\"\nline \xC3\xA9"; }
    void ShowHelp() override { Note("ShowHelp"); }
    void Print() override { Note("Print"); }
    void PageSetup() override { Note("PageSetup"); }
    void NewMap(const std::string& address) override { Note("NewMap(" + address + ")"); }
    void CheckSite(const std::string& address) override { Note("CheckSite(" + address + ")"); }
    // The numbers are recorded as the bridge converted them: the page's ('7', 3.9, -2) is expected
    // here as "ViewSource(7,3,-2)".
    void ViewSource(int32_t pageId, int32_t line, int32_t column) override
    {
        Note("ViewSource(" + std::to_string(pageId) + "," + std::to_string(line) + "," + std::to_string(column) + ")");
    }
    // The hook runs after the call is recorded but before it returns. A test can thus delete the
    // view while the call is still on the stack and then check that it still returned.
    bool RuleOptions(const std::string& ruleId) override
    {
        Note("RuleOptions(" + ruleId + ")");
        if (duringRuleOptions)
            duringRuleOptions();
        return true;
    }
    bool PageOptions(const std::string& page) override { return Note("PageOptions(" + page + ")"), true; }
    // Only "on" answers true. The hundred parallel calls in the first test all pass "on" and
    // expect true.
    bool GetRuleEnabled(const std::string& ruleId) override
    {
        return Note("GetRuleEnabled(" + ruleId + ")"), ruleId == "on";
    }
    std::string GetRuleHelp(const std::string& ruleId) override
    {
        // The answer wraps the id as help "<id>" é, adding 9 JavaScript characters (6 + 2 + 1). A
        // 10485760-character id therefore comes back with length 10485769.
        return Note("GetRuleHelp(" + ruleId + ")"), "help \"" + ruleId + "\" \xC3\xA9";
    }
    void SetAutoUpdate(int32_t value) override { Note("SetAutoUpdate(" + std::to_string(value) + ")"); }
    bool NewTask() override { return Note("NewTask"), true; }
    bool EditTask(const std::string& name) override { return Note("EditTask(" + name + ")"), false; }
    // The recorded rectangle is in the zoomed view's units. At zoom 150, the CSS box (40, 30, 100
    // x 20) is expected as 60,45,150,30. A string instead of an element gives zeros, and a null
    // name gives an empty name.
    bool TaskOptions(const BrowserRect& r, const std::string& name) override
    {
        Note("TaskOptions(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) +
             "," + std::to_string(r.height) + "," + name + ")");
        return false;
    }

private:
    void Note(const std::string& text) { calls.push_back({text, view ? view->CurrentUrl() : std::string()}); }
};

// Own pages: files below the test's "Wendlescope/" folder.
class ExternalBridge : public ::testing::Test {
protected:
    // The trailing slash keeps a sibling folder sharing the name's start from matching the prefix.
    // The policy accepts only file URLs whose path starts with that prefix and holds no "/..", so
    // a path climbing back out is refused. It is installed before the view is made.
    void SetUp() override
    {
        own = (temp.Path() / "Wendlescope").string() + "/";
        std::filesystem::create_directories(own);
        std::string prefix = own;
        SetOwnPagePolicy([prefix](std::string_view url) {
            std::optional<std::string> path = FileUrlToPath(url);
            return path && path->rfind(prefix, 0) == 0 && path->find("/..") == std::string::npos;
        });
        view = ShownView();
        script.view = view.get();
        view->SetScriptInterface(&script);
    }
    // The interface is detached before the view is destroyed. The policy is reset so the next test
    // starts without one. The view can already be null when a test deleted it itself.
    void TearDown() override
    {
        if (view)
            view->SetScriptInterface(nullptr);
        view.reset();
        SetOwnPagePolicy({});
    }

    // Writes the page below the own folder and returns its file URL, which the policy counts as
    // own.
    std::string OwnPage(const std::string& name, const std::string& html)
    {
        return CreateFileUrl(temp.Write("Wendlescope/" + name, html));
    }
    // True only when navigation starts and the document reports complete within 15 s.
    bool Show(const std::string& url)
    {
        return view->NavigateUrl(url, 0) &&
               PumpUntil([this] { return view->GetDocumentComplete() == 1; }, 15000);
    }
    // Polls the title's start, since pages set their titles asynchronously after load.
    bool TitleStarts(const std::string& prefix, int ms = 10000)
    {
        return PumpUntil([&] { return view->CurrentTitle().rfind(prefix, 0) == 0; }, ms);
    }
    // No call came from a document that is not below the own folder.
    void ExpectNoForeignCall(const std::string& where)
    {
        // rfind(ownUrl, 0) is 0 only when the call's address begins with the own folder's URL. A
        // call recorded with an empty url therefore fails too.
        std::string ownUrl = CreateFileUrl(own);
        for (const RecordingScript::Call& call : script.calls)
            EXPECT_EQ(call.url.rfind(ownUrl, 0), 0u) << where << ": " << call.text << " from " << call.url;
    }

    // Members are destroyed in reverse order, so view goes before script and script before the
    // temporary folder holding the pages.
    TempDir temp;
    std::string own;
    RecordingScript script;
    std::unique_ptr<IBrowserView> view;
};

// What a foreign document runs: a channel start and a call of every method number straight
// through the channel's transport when the engine offers one, and window.external's
// GetRuleHelp when there is such a member. Its title: "probe:leaked" when any answer carried
// something of the interface's, "probe:nothing" otherwise, then what window.external.ViewSource
// is in the end.
const char* const kProbe =
    "<script>(function(){"
    "var t=window.qt&&window.qt.webChannelTransport,got='';"
    "setTimeout(function(){var text='probe:'+(/3\\.0 |Info |help /.test(got)?'leaked':'nothing')+','+"
    "(window.external&&typeof window.external.ViewSource);"
    "document.title=text;if(parent!==window)parent.postMessage(text,'*');},400);"
    "if(window.external&&typeof window.external.GetRuleHelp==='function')"
    "window.external.GetRuleHelp('x').then(function(h){got+=h;});"
    "if(t){var before=t.onmessage;"
    "t.onmessage=function(m){got+=typeof m.data==='string'?m.data:JSON.stringify(m.data);if(before)before(m);};"
    "try{t.send(JSON.stringify({type:3,id:0}));"
    "for(var i=0;i<64;i++){t.send(JSON.stringify({type:6,object:'external',method:i,args:['x',1,2,3,4],id:i+1}));"
    "t.send(JSON.stringify({type:9,object:'external',property:i,value:'x'}));}}catch(e){}}"
    "})();</script>";
// "nothing": no answer matched the interface's texts. "undefined": window.external or its
// ViewSource was absent when the timer fired.
const char* const kProbeSawNothing = "probe:nothing,undefined";

} // namespace

TEST_F(ExternalBridge, RoundTripConvertsArgumentsAnswersAndDashboardClicks)
{
    // The element at CSS (40, 30, 100 x 20) at zoom 150.
    std::string page = OwnPage(
        "t.htm",
        "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0}"
        "#box{position:absolute;left:40px;top:30px;width:100px;height:20px}</style></head><body><div id='box'></div>"
        "<script>"
        "var names=['ShowHelp','Print','PageSetup','NewMap','CheckSite','ViewSource','RuleOptions','PageOptions',"
        "'GetRuleEnabled','GetRuleHelp','SetAutoUpdate','NewTask','EditTask','TaskOptions'];"
        "var before={fns:names.every(function(n){return typeof external[n]==='function';}),version:external.Version,"
        "globals:[typeof QWebChannel,typeof QWebChannelMessageTypes,typeof QObject].join()};"
        "external.Version='mine';"
        "external.ready.then(async function(){var r={before:before};"
        "r.version=external.Version;r.support=external.SupportInfo;"
        "r.help=await external.GetRuleHelp('X\"\xC3\xA9');"
        "r.on=await external.GetRuleEnabled('on');r.off=await external.GetRuleEnabled(undefined);"
        "r.view=await external.ViewSource('7',3.9,-2);"
        "r.task=await external.TaskOptions(document.getElementById('box'),'T');"
        "r.taskText=await external.TaskOptions('box',null);"
        "await external.CheckSite({toString:function(){return 'obj';}});"
        "await external.SetAutoUpdate(Math.pow(2,31)+5);await external.NewMap();"
        "r.edit=await external.EditTask('a','b','c');r.newTask=await external.NewTask();"
        // Outside text as it comes: 10 MB, a lone surrogate, NUL, numbers as text, NaN, a hundred
        // calls at once.
        "r.big=(await external.GetRuleHelp('x'.repeat(10485760))).length;"
        "await external.CheckSite('a\\uD800b\\u0000c');await external.ViewSource('12abc',NaN,4294967297);"
        "r.many=(await Promise.all(Array.from({length:100},function(){return external.GetRuleEnabled('on');})))"
        ".every(function(v){return v===true;});"
        "document.title='done:'+JSON.stringify(r);},function(e){document.title='rejected:'+e;});"
        "</script></body></html>");
    // The zoom is set before loading so TaskOptions receives the box scaled by 1.5.
    view->SetZoomPercent(150);
    ASSERT_TRUE(Show(page));
    ASSERT_TRUE(TitleStarts("done:")) << view->CurrentTitle();
    // The page read Version before ready and got "", and its own assignment of 'mine' did not
    // stick. QWebChannel is a global function while the other two names are not. ViewSource's
    // undefined answer is dropped by JSON.stringify, so no "view" key appears.
    EXPECT_EQ(view->CurrentTitle(),
              "done:{\"before\":{\"fns\":true,\"version\":\"\",\"globals\":\"function,undefined,undefined\"},"
              "\"version\":\"3.0 \\\"v\\\" \xC3\xA9\",\"support\":\"Info \\\"q\\\"\\nline \xC3\xA9\","
              "\"help\":\"help \\\"X\\\"\xC3\xA9\\\" \xC3\xA9\",\"on\":true,\"off\":false,"
              "\"task\":false,\"taskText\":false,\"edit\":false,\"newTask\":true,\"big\":10485769,"
              "\"many\":true}");
    // The expected conversions: undefined becomes empty text; 2^31+5 wraps to -2147483643; extra
    // EditTask arguments are dropped; objects go through toString. '12abc', NaN and 4294967297
    // become 0, 0 and 1 (2^32+1 wraps to 1). The lone surrogate becomes U+FFFD while the NUL is
    // kept.
    for (const std::string& call : std::vector<std::string>{"Version", "SupportInfo", "GetRuleHelp(X\"\xC3\xA9)", "GetRuleEnabled(on)",
                             "GetRuleEnabled()", "ViewSource(7,3,-2)", "TaskOptions(60,45,150,30,T)",
                             "TaskOptions(0,0,0,0,)", "CheckSite(obj)", "SetAutoUpdate(-2147483643)", "NewMap()",
                             "EditTask(a)", "NewTask", "ViewSource(0,0,1)",
                             std::string("CheckSite(a\xEF\xBF\xBD" "b") + '\0' + "c)"})
        EXPECT_TRUE(script.Has(call)) << call;
    // The 10 MB argument arrives whole, not cut.
    EXPECT_TRUE(script.Has("GetRuleHelp(" + std::string(10485760, 'x') + ")"));

    // The dashboard's own script, unchanged, on a page of the same shape.
    view->SetZoomPercent(100);
    // The real report.js is copied beside the page so the page's relative src loads it from the
    // own folder.
    std::filesystem::copy_file(QV_SOURCE_DIR "/data/Graphics/Report/report.js", own + "report.js");
    std::string dashboard = OwnPage(
        "map.htm",
        "<!DOCTYPE html><html><head><meta charset='utf-8'><script src='report.js'></script></head><body>"
        "<table><tr class='rule' data-rule='R1'><td class='state'>On <a class='ruleoptions' data-rule='R1' "
        "href='#'>Rule options</a></td></tr></table>"
        "<a class='location' href='#' data-page='7' data-line='12' data-col='3'>12:3</a>"
        "<a class='pageoptions' data-page='7' href='#'>Page options</a></body></html>");
    // Cleared so that only the dashboard page's calls are checked below.
    script.calls.clear();
    ASSERT_TRUE(Show(dashboard));
    // The wait ends once the root element's class is exactly " program". The page's markup sets no
    // class there, so it comes from the loaded script.
    ASSERT_TRUE(PumpUntil(
        [this] {
            return view->RunScriptSync("JSON.stringify(document.documentElement.className)", 2000).value_or("") ==
                   "\" program\"";
        },
        5000));
    for (const char* link : {"a.ruleoptions", "a.location", "a.pageoptions"})
        view->RunScriptSync(std::string("document.querySelector('") + link + "').click();'1'", 2000);
    // No link queries GetRuleEnabled(R1), so that call comes from the script itself on the rule
    // row.
    EXPECT_TRUE(PumpUntil(
        [this] {
            return script.Has("RuleOptions(R1)") && script.Has("ViewSource(7,12,3)") && script.Has("PageOptions(7)") &&
                   script.Has("GetRuleEnabled(R1)");
        },
        5000));
    ExpectNoForeignCall("dashboard");

    // The annotated source view's own script, as its template holds it.
    std::ifstream xslFile(QV_SOURCE_DIR "/data/Templates/Reports/_ViewSource.htm.xsl");
    // Reads the whole template into memory.
    std::string xsl((std::istreambuf_iterator<char>(xslFile)), std::istreambuf_iterator<char>());
    // The first script block is taken, including its closing tag: the 9 is the length of
    // "</script>". If the opening tag were missing, the second find starts at npos and also yields
    // npos, so the assert covers both.
    size_t from = xsl.find("<script type=\"text/javascript\">");
    size_t to = xsl.find("</script>", from);
    ASSERT_NE(to, std::string::npos);
    std::string code = xsl.substr(from, to + 9 - from);
    // The template holds the script XML-escaped. The three entities are replaced so the code reads
    // as JavaScript. Each search resumes one past the last replacement.
    for (const auto& [entity, text] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}})
        for (size_t at = code.find(entity); at != std::string::npos; at = code.find(entity, at + 1))
            code.replace(at, entity.size(), text);
    script.calls.clear();
    // The link's onclick calls the template's viewSource with 5, 6, 7, which must reach the
    // interface unchanged.
    ASSERT_TRUE(Show(OwnPage("0123456789abcdef.view.htm",
                             "<html><head>" + code + "</head><body><a class='viewsource' href='#' "
                                                     "onclick='return viewSource(5, 6, 7)'>v</a></body></html>")));
    ASSERT_TRUE(PumpUntil(
        [this] {
            return view->RunScriptSync("JSON.stringify(document.documentElement.className)", 2000).value_or("") ==
                   "\" program\"";
        },
        5000));
    view->RunScriptSync("document.querySelector('a.viewsource').click();'1'", 2000);
    EXPECT_TRUE(PumpUntil([this] { return script.Has("ViewSource(5,6,7)"); }, 5000));
}

TEST_F(ExternalBridge, ForeignDocumentsGetNothing)
{
    // Trace-level capture lets the refusal lines be counted at the end.
    LogCapture log(LOG_TRACE);
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/probe.html", LoopbackResponse::Html(kProbe));
    server.SetRoute(LoopbackServer::kDefaultHost, "/framed.html", LoopbackResponse::Html(kProbe));
    // The redirect target carries "?302", so its request differs from a direct probe load.
    server.SetRoute(LoopbackServer::kDefaultHost, "/moved",
                    LoopbackResponse::Redirect(302, server.Url("127.0.0.1", "/probe.html?302")));
    // An own page that calls as soon as it can.
    std::string caller = OwnPage("caller.htm", "<script>external.ready.then(function(){external.ShowHelp();});</script>");
    // A loopback page that moves itself to an own file page. The test later expects it never gets
    // there.
    server.SetRoute(LoopbackServer::kDefaultHost, "/tofile.html",
                    LoopbackResponse::Html("<script>document.title='tofile';location.href='" + caller + "';</script>"));
    std::string probe = server.Url("127.0.0.1", "/probe.html");
    std::string framedOwn = OwnPage("framed.htm", kProbe);
    // A file outside the own folder, which the policy refuses.
    std::string elsewhere = CreateFileUrl(temp.Write("elsewhere/probe.htm", kProbe));
    // This file outside the own folder frames an own page. It titles itself with whatever the
    // framed probe posts to it.
    std::string framer = CreateFileUrl(
        temp.Write("elsewhere/framer.htm", "<script>onmessage=function(e){document.title='framed:'+e.data;};</script>"
                                           "<iframe src='" + framedOwn + "'></iframe>"));

    struct Case {
        const char* name;
        std::string address;
        std::string title; // what the probe's document shows at the end
    };
    // An own page moving to a loopback page: the engine itself refuses a file: document's way to
    // the network and shows its error document (titled by the address) at the loopback address,
    // which is no own page either.
    const std::string engineError = "127.0.0.1";
    const std::vector<Case> cases = {
        {"loopback page", probe, kProbeSawNothing},
        {"location.replace from an own page",
         OwnPage("replace.htm", "<script>location.replace('" + probe + "?replace');</script>"), engineError},
        {"meta refresh from an own page",
         OwnPage("refresh.htm", "<meta http-equiv='refresh' content='0;url=" + probe + "?refresh'>"), engineError},
        {"loopback 302", server.Url("127.0.0.1", "/moved"), kProbeSawNothing},
        {"file elsewhere", elsewhere, kProbeSawNothing},
        {"file elsewhere framing an own page", framer, std::string("framed:") + kProbeSawNothing},
    };
    // Every case must end on a non-own address, showing its expected title.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Show(c.address));
        EXPECT_TRUE(TitleStarts(c.title)) << view->CurrentTitle();
        EXPECT_FALSE(IsOwnPage(view->CurrentUrl())) << view->CurrentUrl();
    }

    // A loopback frame in an own page is never requested; a srcdoc frame is allowed.
    ASSERT_TRUE(Show(OwnPage("frames.htm", "<iframe src='" + server.Url("127.0.0.1", "/framed.html") + "'></iframe>"
                                           "<iframe srcdoc='<script>parent.document.title=\"srcdoc\"</script>'>"
                                           "</iframe>")));
    // The srcdoc frame can set its parent's title. The loopback frame's absence is checked at the
    // request list below.
    EXPECT_TRUE(TitleStarts("srcdoc"));
    // The engine does not let a loopback page frame a file address: the framed own page never
    // runs (its probe would answer the frame's parent).
    server.SetRoute(LoopbackServer::kDefaultHost, "/framesfile.html",
                    LoopbackResponse::Html("<script>onmessage=function(e){document.title='framed:'+e.data;};"
                                           "document.title='framesfile';</script><iframe src='" + framedOwn +
                                           "'></iframe>"));
    ASSERT_TRUE(Show(server.Url("127.0.0.1", "/framesfile.html")));
    EXPECT_TRUE(TitleStarts("framesfile"));
    // 600 ms outlasts the probe's 400 ms timer, so a framed probe that ran would have changed the
    // title by now.
    PumpUntil([] { return false; }, 600);
    EXPECT_EQ(view->CurrentTitle(), "framesfile");
    // Nor load one: the own page never calls.
    ASSERT_TRUE(Show(server.Url("127.0.0.1", "/tofile.html")));
    EXPECT_TRUE(TitleStarts("tofile"));
    PumpUntil([] { return false; }, 500);
    // The address stays on the loopback page, so the own caller page never loaded and ShowHelp
    // never ran.
    EXPECT_EQ(view->CurrentUrl(), server.Url("127.0.0.1", "/tofile.html"));
    EXPECT_FALSE(script.Has("ShowHelp"));
    for (const RecordedRequest& request : server.Requests())
        EXPECT_NE(request.target, "/framed.html");
    ExpectNoForeignCall("foreign documents");
    // Each refused member is logged once per document, in one bounded line.
    std::istringstream lines(log.Read());
    std::set<std::string> refusals;
    // Each refusal line is cut from "CExternalBridge: " onward. Its length is capped at 17 (that
    // prefix) plus 255, and a repeated line fails the insert.
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("CExternalBridge: ");
        if (at == std::string::npos)
            continue;
        EXPECT_LE(line.size() - at, 17u + 255u);
        EXPECT_TRUE(refusals.insert(line.substr(at)).second) << line;
    }
    // Two spot checks: the file elsewhere was refused GetRuleHelp, and the loopback probe was
    // refused ShowHelp, each exactly once.
    EXPECT_EQ(refusals.count("CExternalBridge: GetRuleHelp refused on " + elsewhere), 1u);
    EXPECT_EQ(refusals.count("CExternalBridge: ShowHelp refused on " + probe), 1u);

    // Nothing a foreign document sent took the bridge away: an own page still reaches it.
    ASSERT_TRUE(Show(OwnPage("after.htm", "<script>external.ready.then(function(){return external.GetRuleHelp('after');})"
                                          ".then(function(h){document.title='after:'+h;});</script>")));
    // An own page loaded afterwards still gets answers, so the refused traffic left the bridge
    // working.
    EXPECT_TRUE(TitleStarts("after:help \"after\"")) << view->CurrentTitle();
}

TEST_F(ExternalBridge, BackToAnOwnPageWorksAgainAndAViewGoneInACallIsNoCrash)
{
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/probe.html", LoopbackResponse::Html(kProbe));
    std::string page = OwnPage("back.htm", "<button id='b' onclick=\"external.GetRuleHelp('back').then(function(h){"
                                           "document.title='answer:'+h;})\">b</button>"
                                           "<button id='r' onclick=\"external.RuleOptions('R')\">r</button>"
                                           "<script>document.title='loaded';</script>");
    // The title is set to 'clicked' first, so a title left from an earlier answer cannot satisfy
    // the next TitleStarts.
    auto click = [this](const char* id) {
        view->RunScriptSync(std::string("document.title='clicked';document.getElementById('") + id + "').click();'1'",
                            2000);
    };
    ASSERT_TRUE(Show(page));
    ASSERT_TRUE(TitleStarts("loaded"));
    // The channel connects while the page loads; a click right after the load gets its answer.
    click("b");
    EXPECT_TRUE(TitleStarts("answer:help \"back\"")) << view->CurrentTitle();
    ASSERT_TRUE(Show(server.Url("127.0.0.1", "/probe.html")));
    EXPECT_TRUE(TitleStarts(kProbeSawNothing));
    script.calls.clear();
    // Going back should reconnect the own page, while no call from the probe page is recorded.
    view->Back();
    // First wait for a completed load with an address, then for the address to be the own page
    // again.
    ASSERT_TRUE(PumpUntil([this] { return view->GetDocumentComplete() == 1 && view->CurrentUrl() != ""; }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return view->CurrentUrl() == page; }, 5000)) << view->CurrentUrl();
    // A short pause before clicking on the restored page.
    PumpUntil([] { return false; }, 300);
    click("b");
    EXPECT_TRUE(TitleStarts("answer:help \"back\"")) << view->CurrentTitle();
    EXPECT_TRUE(script.Has("GetRuleHelp(back)"));
    ExpectNoForeignCall("back");

    // The view goes inside a member's nested loop: the call returns, the page goes afterwards.
    script.duringRuleOptions = [this] {
        view->SetScriptInterface(nullptr);
        view.reset();
        script.view = nullptr;
        PumpUntil([] { return false; }, 300);
    };
    click("r");
    // The view becomes null only inside the hook, so this confirms the click reached RuleOptions.
    EXPECT_TRUE(PumpUntil([this] { return view == nullptr; }, 5000));
    PumpUntil([] { return false; }, 500);
    // The call was recorded before the view went, so it remains listed.
    EXPECT_TRUE(script.Has("RuleOptions(R)"));
}
