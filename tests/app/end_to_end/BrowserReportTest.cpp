// The report of an unattended run as a person reads it: headless Chromium opens the pages the
// automatic run wrote, from the file system, without the program. A tower of the issue map leads
// to the report page of its page's issues, a line and column link opens the page's source view
// at its marker, and what only the program can do stays out of sight. Screenshots of the
// summary, the issue map, the category page and the source view go to the test's output folder.
#include "EndToEndSupport.h"
#include "HeadlessChromium.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace {

using namespace end_to_end;

std::string FileUrl(const fs::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

std::string Text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// After the page's next frames: what a scroll to a fragment or a script at load did is done.
constexpr const char* kSettled = "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))";

// On the issue map: a tower (an area) whose page has issues, and a point of it that no earlier
// area covers, scrolled into view; the page, the tower's target and the point.
constexpr const char* kTower = R"JS((() => {
  const img = document.querySelector('img[usemap]');
  const areas = [...document.querySelectorAll('map area')];
  const targets = new Map([...document.querySelectorAll('ul.towers a[data-page]')].map(a => [a.dataset.page, a]));
  const pageOf = a => (/viewSource\(\s*(\d+)/.exec(a.getAttribute('onclick') || '') || [])[1];
  const points = a => { const n = a.coords.split(',').map(Number), p = [];
    for (let i = 0; i + 1 < n.length; i += 2) p.push([n[i], n[i + 1]]); return p; };
  const inside = (p, x, y) => { let c = false;
    for (let i = 0, j = p.length - 1; i < p.length; j = i++)
      if ((p[i][1] > y) != (p[j][1] > y) && x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0]) c = !c;
    return c; };
  for (const area of areas) {
    const page = pageOf(area);
    if (!targets.has(page)) continue;
    const p = points(area);
    const x = p.reduce((s, q) => s + q[0], 0) / p.length, y = p.reduce((s, q) => s + q[1], 0) / p.length;
    if (areas.find(a => inside(points(a), x, y)) !== area) continue;
    window.scrollTo(0, img.getBoundingClientRect().top + window.scrollY + y - innerHeight / 2);
    const r = img.getBoundingClientRect();
    return {page, target: targets.get(page).href, className: targets.get(page).textContent,
            x: r.left + x, y: r.top + y};
  }
  return null;
})())JS";

// On a report page: the line and column link furthest down its page (the markup error), scrolled
// into view; its page, line and column, its address and its middle.
constexpr const char* kLocation = R"JS((() => {
  const links = [...document.querySelectorAll('a.location[href]')];
  if (!links.length) return null;
  const link = links.sort((a, b) => b.dataset.line - a.dataset.line)[0];
  link.scrollIntoView({block: 'center'});
  const r = link.getBoundingClientRect();
  return {href: link.href, page: link.dataset.page, line: link.dataset.line, col: link.dataset.col,
          x: r.left + r.width / 2, y: r.top + r.height / 2};
})())JS";

class BrowserReport : public AutomaticRunEndToEnd {};

TEST_F(BrowserReport, LinksWorkInABrowserWithoutTheProgram)
{
    const std::string program = HeadlessChromium::FindProgram();
    if (program.empty())
        GTEST_SKIP() << "Chromium is not installed (/usr/bin/chromium, or $QV_CHROMIUM): scripts/setup.sh installs it";

    // A page with a markup error at a known place, found by the first check and by the update.
    SetIndex("", kOld, "<p>An <font color=\"red\">old</font> tag.</p>");
    FirstCheck();
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/b.htm", Page("<p>Page b, <a href=\"new.htm\">new</a>.</p>", kNew));
    RunResult result = Run({QV_QUORVALE, Document(), "/AUTOMAP"});
    ASSERT_FALSE(result.killed);
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path report = m_dir / "work/site";

    const fs::path shots = fs::path(QV_TEST_OUTPUT_DIR) / "browser-report";
    fs::create_directories(shots);
    HeadlessChromium browser;
    std::string error;
    ASSERT_TRUE(browser.Start(program, m_dir / "chromium", shots / "chromium.log", 1100, 800, error)) << error;

    // The summary: a page of the report, with nothing on it that needs the program.
    ASSERT_TRUE(browser.Navigate(FileUrl(report / "map.htm")));
    EXPECT_EQ(Text(browser.Evaluate("document.querySelector('div.report h2').textContent")), "Summary");
    EXPECT_EQ(Text(browser.Evaluate("document.documentElement.className")), "");
    EXPECT_TRUE(browser.Screenshot(shots / "map.png"));

    // A tower of the issue map leads to the report page of its page's most urgent issue, where
    // that page's issues are marked.
    ASSERT_TRUE(browser.Navigate(FileUrl(report / "map.MAP.htm")));
    EXPECT_TRUE(browser.Screenshot(shots / "issue-map.png"));
    QJsonObject tower = browser.Evaluate(kTower).toObject();
    ASSERT_FALSE(tower.isEmpty()) << "no tower of a page with issues";
    ASSERT_TRUE(browser.Click(tower["x"].toDouble(), tower["y"].toDouble()));
    ASSERT_TRUE(browser.WaitForLoad());
    EXPECT_EQ(Text(browser.Evaluate("location.href")), Text(tower["target"]));
    EXPECT_EQ(Text(browser.Evaluate("document.querySelector('div.report h2').textContent")),
              Text(tower["className"]));
    EXPECT_EQ(Text(browser.Evaluate("document.querySelector('li.issue.target').dataset.page")), Text(tower["page"]));
    EXPECT_EQ(browser.Evaluate("[...document.querySelectorAll('a.ruleoptions, a.pageoptions')]"
                               ".every(a => getComputedStyle(a).display == 'none')"),
              QJsonValue(true));
    browser.Evaluate(kSettled);
    EXPECT_TRUE(browser.Screenshot(shots / "category.png"));

    // A line and column link of the issue list opens the page's source view at its marker.
    ASSERT_TRUE(browser.Navigate(FileUrl(report / "map.ALL.htm")));
    QJsonObject location = browser.Evaluate(kLocation).toObject();
    ASSERT_FALSE(location.isEmpty()) << "no line and column link";
    EXPECT_GT(std::stoi(Text(location["line"])), 1) << "the markup error's line";
    EXPECT_TRUE(Text(location["href"]).ends_with("/map.views/" + Text(location["page"]) + ".view.htm#err-l" +
                                                  Text(location["line"]) + "c" + Text(location["col"])))
        << Text(location["href"]);
    ASSERT_TRUE(browser.Click(location["x"].toDouble(), location["y"].toDouble()));
    ASSERT_TRUE(browser.WaitForLoad());
    browser.Evaluate(kSettled);
    EXPECT_EQ(Text(browser.Evaluate("location.href")), Text(location["href"]));
    QJsonObject marker = browser.Evaluate(R"JS((() => {
      const m = document.getElementById(decodeURIComponent(location.hash.slice(1)));
      if (!m) return null;
      const r = m.getBoundingClientRect();
      return {top: r.top, height: innerHeight, options: getComputedStyle(m.querySelector('div.menu-title')).display,
              picture: m.querySelector('img').naturalWidth};
    })())JS").toObject();
    ASSERT_FALSE(marker.isEmpty()) << "no marker " << Text(browser.Evaluate("location.hash"));
    EXPECT_GE(marker["top"].toDouble(), -1.0);
    EXPECT_LT(marker["top"].toDouble(), marker["height"].toDouble() / 2) << "the marker is scrolled to";
    EXPECT_EQ(Text(marker["options"]), "none") << "the rule options need the program";
    EXPECT_GT(marker["picture"].toInt(), 0) << "the priority picture of the report";
    EXPECT_TRUE(browser.Screenshot(shots / "view.png"));
}

} // namespace
