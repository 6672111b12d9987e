// The page sets of the markup benchmark, from a fixed seed: valid XHTML 1.0 Transitional pages
// and HTML 4.01 Transitional pages (every tenth with common faults), 5 to 40 KB with a median
// near 14 KB: a head with title, META, style and script, then headings, paragraphs with named
// entities and links, lists, tables, images and forms. Each page is written, UTF-8, into a
// folder of its own below a private folder, as the markup checker writes its copies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace markup_corpus {

// Builds each page into m_out from one generator. Every helper draws from m_random in call order,
// so page i depends on all pages this writer made before it. A set repeats only when it is made in
// the same order from the same seed.
class PageWriter {
public:
    PageWriter(uint32_t seed, bool xhtml) : m_random(seed), m_xhtml(xhtml) {}

    std::string Make(size_t target, int number, bool faulty)
    {
        // Only the buffer is reset; m_random and m_forms carry over, so form ids keep rising from
        // page to page.
        m_out.clear();
        if (m_xhtml) {
            Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            Line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                 "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
            Line("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">");
        } else {
            Line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">");
            Line("<html lang=\"en\">");
        }
        Line("<head>");
        Line("<title>Page " + std::to_string(number) + " &ndash; " + Word() + " &amp; " + Word() + "</title>");
        Line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"" + End());
        Line("<meta name=\"description\" content=\"" + Sentence(12) + "\"" + End());
        Line("<link rel=\"stylesheet\" type=\"text/css\" href=\"/s/site.css\"" + End());
        Line("<style type=\"text/css\">");
        // Makes four to eleven rules. The colour is 100 to 899 written in decimal, always three
        // digits, so it reads as a short CSS hex colour such as #523.
        for (int i = 0, n = 4 + Pick(8); i < n; ++i)
            Line("  ." + Word() + " { margin: " + std::to_string(Pick(20)) + "px; color: #" + std::to_string(100 + Pick(800)) + "; }");
        Line("</style>");
        Script();
        Line("</head>");
        Line("<body>");
        Line("<div id=\"top\"><h1>" + Sentence(4) + "</h1></div>");
        // Blocks are added until the text reaches target, so a page ends a little above it. With
        // target 14336 and 14000 bytes so far, one paragraph of some 500 bytes stops the loop near
        // 14500, before faults and closing tags.
        while (m_out.size() < target) {
            // Values 0 to 4 each pick one kind of block, and 5 to 7 all give a paragraph, so
            // paragraphs take three draws in eight.
            switch (Pick(8)) {
            case 0:
                List();
                break;
            case 1:
                Table();
                break;
            case 2:
                Form();
                break;
            case 3:
                Line("<h2>" + Sentence(3) + "</h2>");
                break;
            case 4:
                Line("<p><img src=\"/i/" + Word() + ".png\" alt=\"" + Word() + "\" width=\"" + std::to_string(10 + Pick(300)) +
                    "\" height=\"" + std::to_string(10 + Pick(200)) + "\"" + End() + "</p>");
                break;
            default:
                Paragraph();
                break;
            }
        }
        if (faulty)
            Faults();
        Line("</body>");
        Line("</html>");
        return m_out;
    }

private:
    // Returns 0 to n-1; n must be positive.
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }
    // Empty elements such as meta, link, img and input are closed as " />" in XHTML and as ">" in
    // HTML.
    std::string End() const { return m_xhtml ? " />" : ">"; }
    void Line(const std::string& text) { m_out += text + "\n"; }
    std::string Word()
    {
        static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "site", "check", "markup", "table",
            "river", "stone", "garden", "window", "report", "market", "winter", "summer", "yellow", "orange"};
        return kWords[Pick(sizeof kWords / sizeof kWords[0])];
    }
    std::string Sentence(int words)
    {
        std::string s = Word();
        // Upper-cases the first letter by ASCII arithmetic, which holds because every entry of
        // kWords starts with a lower-case letter. A count below 1 still gives one word.
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
        for (int i = 1; i < words; ++i)
            s += " " + Word();
        return s;
    }
    void Paragraph()
    {
        static const char* const kEntities[] = {"&amp;", "&nbsp;", "&copy;", "&eacute;", "&ndash;", "&laquo;", "&raquo;", "&euro;"};
        std::string p = "<p class=\"" + Word() + "\">";
        // Adds twenty to seventy-nine items. Of the twelve values of kind, one adds an entity, one
        // a link, one an emphasis and nine a plain word.
        for (int i = 0, n = 20 + Pick(60); i < n; ++i) {
            int kind = Pick(12);
            if (kind == 0)
                p += " " + std::string(kEntities[Pick(8)]);
            else if (kind == 1)
                p += " <a href=\"/" + Word() + "/" + Word() + ".html?id=" + std::to_string(Pick(999)) + "&amp;p=2\">" + Word() + "</a>";
            else if (kind == 2)
                p += " <em>" + Word() + "</em>";
            else
                p += " " + Word();
        }
        Line(p + "</p>");
    }
    void List()
    {
        Line("<ul>");
        for (int i = 0, n = 3 + Pick(8); i < n; ++i)
            Line("  <li><a href=\"/" + Word() + ".html\">" + Sentence(2) + "</a></li>");
        Line("</ul>");
    }
    void Table()
    {
        Line("<table summary=\"" + Word() + "\" border=\"1\">");
        Line("<tr><th>" + Word() + "</th><th>" + Word() + "</th><th>" + Word() + "</th></tr>");
        for (int i = 0, n = 3 + Pick(10); i < n; ++i)
            Line("<tr><td>" + Word() + "</td><td align=\"right\">" + std::to_string(Pick(10000)) + "</td><td>" + Sentence(3) + "</td></tr>");
        Line("</table>");
    }
    void Form()
    {
        Line("<form action=\"/search\" method=\"get\"><div>");
        // The label's for and the input's id both use the current m_forms, and the increment then
        // gives the next form a new pair: q0, then q1.
        Line("<label for=\"q" + std::to_string(m_forms) + "\">" + Word() + "</label>");
        Line("<input type=\"text\" name=\"q\" id=\"q" + std::to_string(m_forms++) + "\" size=\"20\"" + End());
        Line("<select name=\"s\"><option value=\"1\">" + Word() + "</option><option value=\"2\" selected=\"selected\">" +
            Word() + "</option></select>");
        Line("<input type=\"submit\" value=\"Go\"" + End() + "</div></form>");
    }
    void Script()
    {
        Line("<script type=\"text/javascript\">");
        // In XHTML the script sits in a CDATA section, hidden from the script engine by //, so the
        // < and && below are not read as markup.
        if (m_xhtml)
            Line("//<![CDATA[");
        for (int i = 0, n = 3 + Pick(10); i < n; ++i)
            Line("  var " + Word() + std::to_string(i) + " = " + std::to_string(Pick(100)) + "; if (a < b && c) { go(); }");
        if (m_xhtml)
            Line("//]]>");
        Line("</script>");
    }
    // What hand-written pages often get wrong: a missing ALT, an unclosed element, an unknown
    // attribute, an entity without its semicolon.
    void Faults()
    {
        Line("<p><img src=\"/i/x.png\"><b><i>" + Word() + "</b></i>");
        Line("<div align=\"middle\" wrong=\"1\">" + Word() + " &copy 2024</div>");
        Line("<p><a href=\"/x?a=1&b=2\">" + Word() + "</a>");
    }

    std::mt19937 m_random;
    bool m_xhtml;
    std::string m_out;
    int m_forms = 0;
};

struct Page {
    std::string path;
    size_t bytes;
};

// The texts of count pages; sizes from 5 to 40 KB, median near 14 KB.
inline std::vector<std::string> MakeSet(bool xhtml, int count, uint32_t seed)
{
    PageWriter writer(seed, xhtml);
    // Sizes come from a second generator seeded with seed + 1, so the targets do not depend on how
    // many draws each page used.
    std::mt19937 sizes(seed + 1);
    std::lognormal_distribution<double> size(std::log(14.0 * 1024), 0.45);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // Draws outside 5120 to 40960 bytes are held at the nearest bound: a draw of 3000 becomes
        // 5120.
        size_t target = static_cast<size_t>(std::clamp(size(sizes), 5.0 * 1024, 40.0 * 1024));
        // Only HTML pages get faults, and only those with i % 10 == 9: pages 9, 19, 29 and so on.
        texts.push_back(writer.Make(target, i, !xhtml && i % 10 == 9));
    }
    return texts;
}

// Writes the pages of MakeSet below folder, each in a folder of its own.
inline std::vector<Page> WriteSet(const std::filesystem::path& folder, bool xhtml, int count, uint32_t seed)
{
    std::vector<Page> pages;
    std::vector<std::string> texts = MakeSet(xhtml, count, seed);
    for (int i = 0; i < count; ++i) {
        const std::string& text = texts[static_cast<size_t>(i)];
        // Folders are named by kind and index (x0, x1 for XHTML; h0, h1 for HTML), and each holds
        // page.html.
        std::filesystem::path dir = folder / ((xhtml ? "x" : "h") + std::to_string(i));
        std::filesystem::create_directories(dir);
        std::filesystem::path path = dir / "page.html";
        // Binary mode writes the \n line ends as they are.
        std::ofstream(path, std::ios::binary) << text;
        pages.push_back({path.string(), text.size()});
    }
    return pages;
}

} // namespace markup_corpus
