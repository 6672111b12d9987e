// The page corpus of the link-extraction benchmark: about 40 pages from 2 KB to 1.5 MB (some
// 16 MB), written from a fixed seed as the fetcher stores them (CR LF line ends). UTF-8 and
// Latin-1 pages; heads with title and META; inline scripts and styles taking about a third of the
// bytes; navigation blocks and body text with 20-40 anchors per 10 KB; images (some ISMAP), image
// maps, frames, comments, entities, long class and style attributes and some upper-case markup.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace link_corpus {

// bytes is the size of the text actually written, which is usually above the target because Make
// stops only after a whole block crosses it.
struct CorpusPage {
    std::string path;
    size_t bytes;
};

// Every choice comes from m_random, so the same seed and the same Latin-1 and upper-case flags
// give the same bytes. Make moves m_out out, so each writer makes one page.
class PageWriter {
public:
    PageWriter(uint32_t seed, bool latin1, bool upper) : m_random(seed), m_latin1(latin1), m_upper(upper) {}

    std::string Make(size_t target, int number)
    {
        Line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">");
        Line(Tag("html") + "<head>");
        Line("<title>Page " + std::to_string(number) + " &ndash; " + Word() + " &amp; " + Word() + "</title>");
        Line(std::string("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
             (m_latin1 ? "iso-8859-1" : "utf-8") + "\">");
        Line("<meta name=\"description\" content=\"" + Sentence(12) + "\">");
        Line("<meta name=\"keywords\" content=\"" + Word() + ", " + Word() + ", " + Word() + "\">");
        Line("<meta name=\"robots\" content=\"index,follow\">");
        if (Pick(5) == 0)
            Line("<meta http-equiv=\"refresh\" content=\"300; url=/p" + std::to_string(number) + ".htm\">");
        // Pages above 16 KB get a style and a script in the head as well.
        if (target > 16 * 1024) {
            Style();
            Script();
        }
        Line("</head>");
        Line(Tag("body") + " class=\"" + LongClass() + "\">");
        if (Pick(8) == 0)
            Frames();
        // Blocks are chosen from twelve cases until the page reaches its target: 3 in 12 are
        // scripts, 1 style, 2 navigation, 1 images, 1 comment and 4 paragraphs.
        while (m_out.size() < target) {
            switch (Pick(12)) {
            case 0:
            case 1:
            case 2:
                Script();
                break;
            case 3:
                Style();
                break;
            case 4:
            case 5:
                Navigation();
                break;
            case 6:
                Images();
                break;
            case 7:
                Comment();
                break;
            default:
                Paragraph();
                break;
            }
        }
        Line("</body></html>");
        return std::move(m_out);
    }

private:
    // Returns a value from 0 to n-1; n must not be zero.
    uint32_t Pick(uint32_t n) { return m_random() % n; }
    // Every line ends in CR LF, as the fetcher stores pages.
    void Line(const std::string& text) { m_out += text + "\r\n"; }
    // Returns only "<name", so callers append attributes and ">". The && means Pick is drawn only
    // on upper-case pages, so the random sequence differs between the two kinds. On those pages
    // about one tag in three is upper-case.
    std::string Tag(const char* name) { return std::string("<") + (m_upper && Pick(3) == 0 ? Upper(name) : name); }
    // Converts ASCII letters only, by subtracting 32; other bytes pass unchanged.
    static std::string Upper(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return text;
    }
    std::string Word()
    {
        static const char* const kWords[] = {"site", "page", "visitors", "read", "quickly", "search", "index",
                                             "content", "links", "section", "London", "products", "service",
                                             "support", "about", "news", "contact", "archive", "help", "team"};
        // The 20 here matches the length of kWords.
        std::string word = kWords[Pick(20)];
        // About one word in fifteen gets an accented ending, written as one byte on Latin-1 pages
        // and two bytes on UTF-8 pages.
        if (Pick(15) == 0)
            word += m_latin1 ? "caf\xE9" : "caf\xC3\xA9";
        return word;
    }
    std::string Sentence(int words)
    {
        std::string text;
        for (int i = 0; i < words; ++i)
            text += (i ? " " : "") + Word();
        return text;
    }
    std::string Url()
    {
        // One address in four is absolute on the example host, the rest root-relative. One in four
        // gets a query whose ampersand is written as an entity.
        std::string url = Pick(4) == 0 ? "http://www.example.localhost/" : "/";
        url += Word() + "/" + Word() + std::to_string(Pick(500)) + ".htm";
        if (Pick(4) == 0)
            url += "?id=" + std::to_string(Pick(10000)) + "&amp;lang=en";
        return url;
    }
    std::string LongClass()
    {
        std::string text;
        // Gives 4 to 11 hyphenated tokens.
        for (int i = 0, n = 4 + static_cast<int>(Pick(8)); i < n; ++i)
            text += (i ? " " : "") + Word() + "-" + Word() + "-" + std::to_string(Pick(100));
        return text;
    }
    std::string Anchor()
    {
        // About one anchor in three has a class and one in six a title and an onclick handler. The
        // link text is 1 to 3 words.
        std::string a = Tag("a") + " href=\"" + Url() + "\"";
        if (Pick(3) == 0)
            a += " class=\"" + LongClass() + "\"";
        if (Pick(6) == 0)
            a += " title=\"" + Sentence(4) + "\" onclick=\"track('" + Word() + "'); return true;\"";
        return a + ">" + Sentence(1 + static_cast<int>(Pick(3))) + "</a>";
    }
    void Script()
    {
        Line("<script type=\"text/javascript\">");
        // Writes 6 to 35 rounds of two lines each. Both lines hold markup inside string literals,
        // so the script text contains tag-like text.
        for (int i = 0, n = 6 + static_cast<int>(Pick(30)); i < n; ++i) {
            std::string v = Word();
            Line("  if (" + v + ".length<max && i<" + std::to_string(Pick(99)) + ") { document.write(\"<div class=" + v +
                 ">\" + " + v + " + \"</div>\"); " + v + "Count++; }");
            Line("  var " + v + std::to_string(i) + " = '<a href=\"/" + v + ".htm\">' + title + '</a>';");
        }
        Line("</script>");
    }
    void Style()
    {
        Line("<style type=\"text/css\">");
        // Writes 6 to 30 rules, each with the long font list.
        for (int i = 0, n = 6 + static_cast<int>(Pick(25)); i < n; ++i)
            Line("  ." + Word() + "-" + Word() + " a:hover, #" + Word() + " > li { color: #" + std::to_string(100 + Pick(899)) +
                 "; margin: 0 " + std::to_string(Pick(20)) + "px; font-family: Verdana, Arial, sans-serif; }");
        Line("</style>");
    }
    void Navigation()
    {
        Line(Tag("div") + " class=\"nav " + LongClass() + "\" style=\"float:left;width:180px;padding:4px 8px\">");
        Line("<ul>");
        // Writes 8 to 15 list items, each one anchor.
        for (int i = 0, n = 8 + static_cast<int>(Pick(8)); i < n; ++i)
            Line("<li>" + Anchor() + "</li>");
        Line("</ul></div>");
    }
    void Paragraph()
    {
        std::string p = Tag("p") + ">";
        // Writes 40 to 119 words with entities and anchors mixed in. About one word in ten ends
        // the current line, so a paragraph spans several CR LF lines.
        for (int i = 0, n = 40 + static_cast<int>(Pick(80)); i < n; ++i) {
            p += Word() + (Pick(12) == 0 ? "&nbsp;" : " ");
            if (Pick(14) == 0)
                p += "&eacute;&#8211; ";
            if (Pick(12) == 0)
                p += Anchor() + " ";
            if (Pick(10) == 0) {
                Line(p);
                p.clear();
            }
        }
        Line(p + "</p>");
    }
    void Images()
    {
        std::string src = "/images/" + Word() + std::to_string(Pick(99)) + ".gif";
        // One image in four is an ISMAP link. Of the rest, one in three (a quarter overall) gets a
        // map of four 100-pixel-wide areas. The usemap and map names come from separate draws, so
        // they can differ.
        if (Pick(4) == 0) {
            Line("<a href=\"/cgi-bin/imagemap/" + Word() + "\"><img src=\"" + src + "\" ismap border=0></a>");
        } else if (Pick(3) == 0) {
            Line("<img src=\"" + src + "\" usemap=\"#m" + std::to_string(Pick(9)) + "\" width=400 height=60>");
            Line("<map name=\"m" + std::to_string(Pick(9)) + "\">");
            for (int i = 0; i < 4; ++i)
                Line("<area shape=rect coords=\"" + std::to_string(i * 100) + ",0," + std::to_string(i * 100 + 99) +
                     ",59\" href=\"" + Url() + "\" alt=\"" + Word() + "\">");
            Line("</map>");
        } else {
            Line(Tag("img") + " src=\"" + src + "\" alt=\"" + Sentence(3) + "\" width=" + std::to_string(Pick(600)) +
                 " height=" + std::to_string(Pick(400)) + " style=\"border:0;margin:2px 4px;vertical-align:middle\">");
        }
    }
    // Puts an anchor inside a comment.
    void Comment() { Line("<!-- " + Sentence(10) + " <a href=\"/old.htm\">old</a> -->"); }
    void Frames()
    {
        // Writes a frameset with two frames and an iframe.
        Line("<frameset cols=\"20%,80%\"><frame src=\"/nav.htm\" name=nav><frame src=\"" + Url() +
             "\" name=main><iframe src=\"/ad.htm\"></iframe></frameset>");
    }

    std::mt19937 m_random;
    bool m_latin1;
    bool m_upper;
    std::string m_out;
};

// Writes the corpus into folder (made when missing) and lists its pages.
inline std::vector<CorpusPage> WriteCorpus(const std::filesystem::path& folder)
{
    // Page sizes are log-uniform between 2 KB and 1.5 MB: size = kSmallest * 768^unit. For
    // example, unit 0.5 gives about 56,750 bytes (roughly 55 KB).
    constexpr int kPages = 40;
    constexpr double kTotal = 16.0 * 1024 * 1024;
    constexpr double kSmallest = 2 * 1024;
    constexpr double kLargest = 1.5 * 1024 * 1024;
    std::mt19937 random(20261214);
    std::vector<double> sizes;
    double sum = 0;
    for (int i = 0; i < kPages; ++i) {
        double unit = static_cast<double>(random()) / static_cast<double>(std::mt19937::max());
        sizes.push_back(kSmallest * std::pow(kLargest / kSmallest, unit));
        sum += sizes.back();
    }
    // The first two pages are pinned to the smallest and largest sizes.
    sizes[0] = kSmallest;
    sizes[1] = kLargest;
    // Scaled towards the total; the limits keep their meaning.
    for (int round = 0; round < 4; ++round) {
        // Four rounds scale the sizes towards 16 MB and clamp them to the limits, so the final sum
        // can miss the total. Only sizes[0] is re-pinned each round; sizes[1] returns to the
        // largest only when clamping brings it there.
        sum = 0;
        for (double size : sizes)
            sum += size;
        for (double& size : sizes)
            size = std::clamp(size * kTotal / sum, kSmallest, kLargest);
        sizes[0] = kSmallest;
    }
    std::filesystem::create_directories(folder);
    std::vector<CorpusPage> pages;
    for (int i = 0; i < kPages; ++i) {
        // Each writer's seed is drawn from the same generator after the 40 size draws. Pages 2, 5,
        // 8 and so on are Latin-1, and pages 1, 5, 9 and so on use upper-case tags, so page 5 is
        // both.
        PageWriter writer(static_cast<uint32_t>(random()), i % 3 == 2, i % 4 == 1);
        std::string text = writer.Make(static_cast<size_t>(sizes[static_cast<size_t>(i)]), i);
        std::string path = (folder / ("page" + std::to_string(i) + ".htm")).string();
        // Binary mode keeps the CR LF line ends byte for byte, so the recorded size matches the
        // file.
        std::ofstream(path, std::ios::binary) << text;
        pages.push_back({path, text.size()});
    }
    return pages;
}

} // namespace link_corpus
