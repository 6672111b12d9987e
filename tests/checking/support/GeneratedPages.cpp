// The page generator of the benchmark site.
#include "GeneratedPages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <string_view>

namespace checking_test {

namespace {

// The words every sentence, link name and image name are drawn from, picked uniformly by index;
// all are lowercase ASCII, which the capitalizing step in Sentence depends on.
constexpr std::array<std::string_view, 48> kWords = {
    "the",     "site",    "check",   "page",    "report",  "service", "customer", "product", "quality", "order",
    "account", "delivery", "price",  "support", "contact", "team",    "history",  "company", "offer",   "market",
    "number",  "people",  "world",   "system",  "program", "result",  "question", "answer",  "example", "value",
    "open",    "simple",  "modern",  "local",   "great",   "small",   "public",   "free",    "new",     "old",
    "is",      "and",     "with",    "for",     "of",      "to",      "in",       "our"};

// Writes the markup of one page line by line into a string while keeping three counts: elements
// started (each start or empty tag, and each link), links written, and the nesting level that sets
// the indentation. The block writers call Open, Close and the other line writers and consult
// WantLink to scatter links; Write drives them and pads the footer with links until the link
// target is met.
class PageWriter {
public:
    // The generator and shape are held by reference, so both must outlive the writer; every draw
    // advances the one generator shared by all pages of a site.
    PageWriter(std::mt19937& random, int pageNumber, int pageCount, size_t targetElements, size_t targetLinks,
               const SiteShape& shape)
        : m_random(random), m_pageNumber(pageNumber), m_pageCount(pageCount), m_targetElements(targetElements),
          m_targetLinks(targetLinks), m_shape(shape)
    {
    }

    GeneratedPage Write()
    {
        // The same flag later picks section, nav, main and footer over plain divs, and turns on
        // the HTML5-only inline elements, figures and search input.
        const bool html5 = m_shape.html5;
        if (html5) {
            Line("<!DOCTYPE html>");
            Open("html", " lang=\"en\"");
            Open("head");
            Line("<meta charset=\"utf-8\">");
            // This meta is written by Line, which counts nothing, so the count is raised by hand,
            // as for the shared script element below.
            ++m_elements;
            Empty("meta", " name=\"viewport\" content=\"width=device-width, initial-scale=1\"");
            Element("title", Sentence(3, 7));
        } else {
            Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            Line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                 "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
            Open("html", " xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\"");
            Open("head");
            Element("title", Sentence(3, 7));
            Empty("meta", " http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"");
        }
        Empty("meta", " name=\"description\" content=\"" + Sentence(6, 12) + "\"");
        Empty("link", " rel=\"stylesheet\" type=\"text/css\" href=\"site.css\"");
        if (m_shape.sharedScript) {
            Line("<script type=\"text/javascript\" src=\"site.js\"></script>");
            ++m_elements;
        }
        Close("head");
        Open("body", " class=\"page\"");
        Open(html5 ? "nav" : "div", html5 ? " aria-label=\"Site\"" : " id=\"nav\"");
        Open("ul");
        // A third of the link target goes into the navigation list, capped at 12: 30 links give 10
        // items, 60 give 12. These count toward m_links, so body and footer fill only the rest.
        size_t navLinks = std::min<size_t>(m_targetLinks / 3, 12);
        for (size_t i = 0; i < navLinks; ++i) {
            Open("li");
            Link();
            Close("li");
        }
        Close("ul");
        Close(html5 ? "nav" : "div");
        if (html5)
            Open("main");
        int section = 0;
        // Reserve room for the closing elements and the footer.
        while (m_elements + 6 < m_targetElements) {
            const char* block = html5 ? "section" : "div";
            Open(block, " class=\"section\" id=\"s" + std::to_string(++section) + "\"");
            Element("h2", Sentence(2, 6));
            int blocks = Pick(2, 8);
            // The element check is repeated here so a section stops taking blocks once the budget
            // is spent; a block is never cut short, so the count can pass the target, e.g. a table
            // of 8 rows by 5 columns adds 49 elements or more at once.
            for (int b = 0; b < blocks && m_elements + 6 < m_targetElements; ++b)
                Block();
            Close(block);
        }
        if (html5)
            Close("main");
        Open(html5 ? "footer" : "div", html5 ? "" : " id=\"footer\"");
        Open("p");
        Text(Sentence(4, 10));
        // Links not placed by the navigation or WantLink are written here, so every page ends with
        // m_links equal to its link target.
        while (m_links < m_targetLinks)
            Link();
        Close("p");
        Close(html5 ? "footer" : "div");
        Close("body");
        Close("html");
        // The element count returned is what was actually written, which the blocks and footer can
        // carry past the target.
        return {PageName(m_pageNumber), m_text, m_elements, m_links};
    }

private:
    // Maps one draw onto the inclusive range by remainder: Pick(2, 8) is 2 plus a draw modulo 7,
    // so 2 through 8. With a page count of 1, Pick(0, 0) always gives 0.
    int Pick(int low, int high) { return low + static_cast<int>(m_random() % static_cast<uint32_t>(high - low + 1)); }

    std::string Word() { return std::string(kWords[m_random() % kWords.size()]); }

    std::string Sentence(int low, int high)
    {
        int words = Pick(low, high);
        std::string text = Word();
        // Shifts the first letter to uppercase by its ASCII offset, e.g. "the" becomes "The".
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
        for (int i = 1; i < words; ++i)
            text += ' ' + Word();
        return text;
    }

    // Page 0 is the site's index, so links drawn to page 0 point at index.html.
    static std::string PageName(int number) { return number == 0 ? "index.html" : "page" + std::to_string(number) + ".html"; }

    void Line(const std::string& text)
    {
        m_text.append(static_cast<size_t>(m_level) * 2, ' ');
        m_text += text;
        m_text += '\n';
    }
    void Open(const std::string& name, const std::string& attributes = {})
    {
        Line("<" + name + attributes + ">");
        ++m_elements;
        ++m_level;
    }
    void Close(const std::string& name)
    {
        // The level drops before the line so the end tag lines up with its start tag; closing
        // counts nothing, since the start tag was counted.
        --m_level;
        Line("</" + name + ">");
    }
    void Empty(const std::string& name, const std::string& attributes)
    {
        Line("<" + name + attributes + " />");
        ++m_elements;
    }
    void Element(const std::string& name, const std::string& text)
    {
        Line("<" + name + ">" + text + "</" + name + ">");
        ++m_elements;
    }
    void Text(const std::string& text) { Line(text); }

    // Links are spread over the page in proportion to the elements still to come.
    bool WantLink()
    {
        if (m_links >= m_targetLinks)
            return false;
        // Once the element target is reached the divisor falls back to 1, whose remainder is
        // always 0, so every remaining chance becomes a link.
        size_t elementsLeft = m_targetElements > m_elements ? m_targetElements - m_elements : 1;
        // A link is chosen with odds of about three times the links left over the elements left:
        // with 100 elements and 10 links to go, a draw modulo 100 below 30 succeeds about 30% of
        // the time; once three times the links left reaches the elements left, every call says
        // yes.
        return m_random() % elementsLeft < (m_targetLinks - m_links) * 3;
    }

    void Link()
    {
        ++m_links;
        ++m_elements;
        // Ten equal cases: 0 goes off site, 1 to a fragment #s1 to #s6, the rest to a page of the
        // site, with kind 2 adding #s1; the broken-link share is drawn only among kinds 2 to 9.
        int kind = Pick(0, 9);
        std::string href;
        if (kind == 0)
            href = m_shape.offsiteBase + Word() + ".html";
        else if (kind == 1)
            href = "#s" + std::to_string(Pick(1, 6));
        else if (m_shape.brokenLinksPercent > 0 && Pick(0, 99) < m_shape.brokenLinksPercent)
            href = "missing" + std::to_string(Pick(1, 20)) + ".html";
        else
            href = PageName(Pick(0, m_pageCount - 1)) + (kind == 2 ? "#s1" : "");
        Line("<a href=\"" + href + "\">" + Sentence(1, 4) + "</a>");
    }

    void Paragraph()
    {
        Open("p");
        int pieces = Pick(1, 6);
        for (int i = 0; i < pieces; ++i) {
            Text(Sentence(4, 14) + (Pick(0, 3) == 0 ? "." : ","));
            // Values 0 to 2 add an inline element, 3 and 4 do so only in HTML5, and 5 adds
            // nothing, unless WantLink places a link instead.
            int inline_ = Pick(0, 5);
            if (WantLink())
                Link();
            else if (inline_ == 0)
                Element("em", Sentence(1, 3));
            else if (inline_ == 1)
                Element("strong", Sentence(1, 3));
            else if (inline_ == 2)
                Element("span", Sentence(1, 3));
            else if (inline_ == 3 && m_shape.html5)
                Line("<time datetime=\"2024-0" + std::to_string(Pick(1, 9)) + "-1" + std::to_string(Pick(0, 9)) +
                     "\">" + Sentence(1, 2) + "</time>");
            else if (inline_ == 4 && m_shape.html5)
                Element("mark", Sentence(1, 3));
        }
        Text(Sentence(3, 9) + ".");
        Close("p");
    }

    void List()
    {
        const char* list = Pick(0, 1) == 0 ? "ul" : "ol";
        Open(list);
        int items = Pick(3, 10);
        for (int i = 0; i < items; ++i) {
            Open("li");
            if (WantLink())
                Link();
            else
                Text(Sentence(2, 8));
            Close("li");
        }
        Close(list);
    }

    void Table()
    {
        Open("table", " summary=\"" + Sentence(2, 5) + "\"");
        int rows = Pick(2, 8);
        int columns = Pick(2, 5);
        for (int r = 0; r < rows; ++r) {
            Open("tr");
            for (int c = 0; c < columns; ++c) {
                // The first row holds header cells and never links; only data cells ask WantLink.
                const char* cell = r == 0 ? "th" : "td";
                Open(cell);
                if (r > 0 && WantLink())
                    Link();
                else
                    Text(Sentence(1, 3));
                Close(cell);
            }
            Close("tr");
        }
        Close("table");
    }

    void Image()
    {
        std::string source = " src=\"images/" + Word() + std::to_string(Pick(1, 40)) + ".png\"";
        std::string size = " width=\"" + std::to_string(Pick(16, 640)) + "\" height=\"" + std::to_string(Pick(16, 480)) +
                           "\"";
        // In HTML5 half the images become a figure, split evenly between a picture with a WebP
        // source and an inline SVG chart; their elements written by Line are counted by hand.
        if (m_shape.html5 && Pick(0, 1) == 0) {
            // A figure: a picture with a source of another format, or an inline chart.
            Open("figure");
            if (Pick(0, 1) == 0) {
                Open("picture");
                Line("<source srcset=\"images/" + Word() + ".webp\" type=\"image/webp\">");
                ++m_elements;
                Line("<img" + source + " alt=\"" + Sentence(1, 5) + "\"" + size + ">");
                ++m_elements;
                Close("picture");
            } else {
                Open("svg", " role=\"img\" viewBox=\"0 0 100 40\" width=\"200\" height=\"80\"");
                Element("title", Sentence(2, 5));
                Line("<path d=\"M0 40 L" + std::to_string(Pick(10, 90)) + " " + std::to_string(Pick(0, 40)) +
                     " L100 0\" fill=\"none\" stroke=\"#0b5394\"/>");
                ++m_elements;
                Close("svg");
            }
            Element("figcaption", Sentence(3, 8));
            Close("figure");
            return;
        }
        // One plain image in three is written without alt text.
        if (Pick(0, 2) == 0)
            Empty("img", source + size);
        else
            Empty("img", source + " alt=\"" + Sentence(1, 5) + "\"" + size);
    }

    void Form()
    {
        Open("form", " action=\"search.html\" method=\"get\"");
        Open("p");
        Element("label", Sentence(1, 2));
        Empty("input", m_shape.html5 ? " type=\"search\" name=\"q\" required" : " type=\"text\" name=\"q\"");
        Empty("input", " type=\"submit\" value=\"" + Word() + "\"");
        Close("p");
        Close("form");
    }

    void Block()
    {
        // Twelve equal cases: paragraphs take 6 (half), lists 2, images 2, tables and forms 1
        // each.
        int kind = Pick(0, 11);
        if (kind <= 5)
            Paragraph();
        else if (kind <= 7)
            List();
        else if (kind == 8)
            Table();
        else if (kind <= 10)
            Image();
        else
            Form();
    }

    // Shared by every page's writer, so one page's draws shift the content of all pages after it.
    std::mt19937& m_random;
    int m_pageNumber;
    int m_pageCount;
    size_t m_targetElements;
    size_t m_targetLinks;
    const SiteShape& m_shape;
    size_t m_elements = 0;
    size_t m_links = 0;
    // Nesting depth; each level indents a line by two spaces.
    int m_level = 0;
    std::string m_text;
};

} // namespace

std::vector<GeneratedPage> GenerateSitePages(uint32_t seed, int count, const SiteShape& shape)
{
    // The same seed, count and shape give the same pages, since every draw comes from this one
    // generator in a fixed order.
    std::mt19937 random(seed);
    std::vector<GeneratedPage> pages;
    for (int n = 0; n < count; ++n) {
        // By default 200 * 25^u for u uniform in [0, 1): 200 to 5,000 elements, median 1,000.
        double u = static_cast<double>(random() % 10000) / 10000.0;
        // The fraction u runs from 0 to 0.9999 in steps of 1/10000, so elements run from
        // minElements to just under minElements times spread; u = 0.25 with the defaults gives 200
        // * 25^0.25, about 447.
        auto elements = static_cast<size_t>(static_cast<double>(shape.minElements) * std::pow(shape.spread, u));
        // The max keeps the remainder from being taken modulo zero; a linkRange of 0 gives every
        // page exactly minLinks.
        size_t links = shape.minLinks + random() % std::max<size_t>(shape.linkRange, 1);
        // The writer is built and used within one expression, so its references stay valid; the
        // page number also fixes the file name.
        pages.push_back(PageWriter(random, n, count, elements, links, shape).Write());
    }
    return pages;
}

void WriteSitePages(const std::vector<GeneratedPage>& pages, const std::string& folder)
{
    // Each page goes to the folder under its name in binary mode, so the newlines are written as
    // generated; the folder must already exist, and a file of that name is replaced.
    for (const GeneratedPage& page : pages)
        std::ofstream(folder + "/" + page.name, std::ios::binary) << page.text;
}

} // namespace checking_test
