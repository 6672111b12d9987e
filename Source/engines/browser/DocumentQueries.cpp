// Document queries over page scripts.
#include "engines/browser/DocumentQueries.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

#include "engines/browser/EngineWaits.h"
#include "platform/browser/ScriptText.h"

namespace {

// A script with no answer within kQueryTimeoutMs, or with an answer that is not JSON, gives an
// empty document: callers then loop over nothing and RectFromJson gives no rectangle.
QJsonDocument RunJsonQuery(QWebEnginePage* page, const std::string& js)
{
    std::optional<std::string> text = RunScriptOnPage(page, js, kQueryTimeoutMs);
    if (!text)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(*text));
}

// The array must hold exactly four numbers, taken as x, y, width and height.
std::optional<BrowserRect> RectFromJson(const QJsonDocument& doc)
{
    QJsonArray values = doc.array();
    if (!doc.isArray() || values.size() != 4)
        return std::nullopt;
    return BrowserRect{values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt()};
}

} // namespace

void ScrollDocumentTo(QWebEnginePage* page, int x, int y)
{
    // The trailing '1' gives the script a string result; that result is not used.
    RunScriptOnPage(page, "window.scrollTo(" + std::to_string(x) + "," + std::to_string(y) + ");'1'", kQueryTimeoutMs);
}

std::optional<BrowserRect> QueryScrollPosition(QWebEnginePage* page)
{
    // The scroll offsets come back as the x and y of a rectangle whose width and height are 0.
    return RectFromJson(
        RunJsonQuery(page, "JSON.stringify([Math.round(window.scrollX),Math.round(window.scrollY),0,0])"));
}

bool AppendHtmlToBody(QWebEnginePage* page, std::string_view html)
{
    // html goes in as a JSON-quoted argument, so its quotes and backslashes cannot end the
    // script's text; without a body the script answers 'false'.
    std::string js = "(function(h){if(!document.body)return 'false';document.body.insertAdjacentHTML('beforeend',h);"
                     "return 'true';})(" +
                     JsonQuote(html) + ")";
    std::optional<std::string> result = RunScriptOnPage(page, js, kQueryTimeoutMs);
    return result && *result == "true";
}

std::optional<BrowserRect> MeasureDocumentExtent(QWebEnginePage* page)
{
    // The union of every element's client rectangles in viewport coordinates, for example left
    // 10.2 and right 110.7 give x 10 and width ceil(100.5) = 101; a page with no rectangles gives
    // all zeros.
    static const char* const kScript =
        "(function(){var l=Infinity,t=Infinity,r=-Infinity,b=-Infinity;"
        "for(const e of document.getElementsByTagName('*')){for(const c of e.getClientRects()){"
        "l=Math.min(l,c.left);t=Math.min(t,c.top);r=Math.max(r,c.right);b=Math.max(b,c.bottom);}}"
        "if(l===Infinity)return JSON.stringify([0,0,0,0]);"
        "return JSON.stringify([Math.floor(l),Math.floor(t),Math.ceil(r-l),Math.ceil(b-t)]);})()";
    return RectFromJson(RunJsonQuery(page, kScript));
}

std::vector<BrowserLinkElement> QueryLinkCollection(QWebEnginePage* page)
{
    std::vector<BrowserLinkElement> links;
    // document.links holds the a and area elements that have an href; each item pairs the tag name
    // with the address the browser resolved.
    QJsonDocument doc = RunJsonQuery(page, "JSON.stringify(Array.from(document.links).map(e=>[e.tagName,e.href]))");
    for (const QJsonValue& item : doc.array()) {
        QJsonArray pair = item.toArray();
        links.push_back({EngineText(pair[0].toString()), EngineText(pair[1].toString())});
    }
    return links;
}

std::vector<std::string> QueryAnchorHrefs(QWebEnginePage* page)
{
    std::vector<std::string> hrefs;
    // Only a elements that carry an href attribute count, and the href property gives the resolved
    // address.
    QJsonDocument doc = RunJsonQuery(page, "JSON.stringify(Array.from(document.getElementsByTagName('a'))"
                                           ".filter(e=>e.hasAttribute('href')).map(e=>e.href))");
    for (const QJsonValue& item : doc.array())
        hrefs.push_back(EngineText(item.toString()));
    return hrefs;
}

std::optional<BrowserRect> FocusLinkCollectionItem(QWebEnginePage* page, size_t index)
{
    // The index follows the order of document.links, as QueryLinkCollection lists it; an index
    // past the end returns null, which is not an array, so no rectangle comes back.
    std::string js =
        "(function(i){var e=document.links[i];if(!e)return null;e.focus();"
        "var r=e.getBoundingClientRect();"
        "return JSON.stringify([Math.round(r.left),Math.round(r.top),Math.round(r.width),Math.round(r.height)]);})(" +
        std::to_string(index) + ")";
    return RectFromJson(RunJsonQuery(page, js));
}

std::string QueryLoadedReadyState(QWebEnginePage* page, int timeoutMs)
{
    // A data: page answers '' on purpose, the same as no answer at all.
    return RunScriptOnPage(page, "location.protocol==='data:'?'':document.readyState", timeoutMs).value_or("");
}
