// The converter over memory, for the tests, the fuzz target and the benchmark: the movie comes
// from a string, the page and the messages go to strings.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "checking/SwfValidator.h"
#include "checking/swf/Swf2HtmlConverterStdio.h"

namespace swf {

// The lists the Flash checker gives its converter.
inline constexpr std::string_view kCheckerSchemes = kSwfLinkSchemes;
inline constexpr std::string_view kCheckerExtensions = kSwfLinkExtensions;

template <class Base> class MemoryConverter final : public Base {
public:
    bool Run(std::string_view movie)
    {
        m_movie = movie;
        m_read = 0;
        page.clear();
        pageSize = 0;
        messages.clear();
        return Swf2HtmlConverter::Convert();
    }

    std::string page;
    std::string messages;
    // Off: the page is only counted (pageSize), as a file would take it.
    bool keepPage = true;
    size_t pageSize = 0;

protected:
    void PutChar(char c) override
    {
        ++pageSize;
        if (keepPage)
            page += c;
    }
    void PutText(std::string_view text) override
    {
        pageSize += text.size();
        if (keepPage)
            page += text;
    }
    size_t ReadBytes(uint8_t* buffer, size_t count) override
    {
        size_t n = std::min(count, m_movie.size() - m_read);
        std::memcpy(buffer, m_movie.data() + m_read, n);
        m_read += n;
        return n;
    }
    void ReportError(const char* message) override { messages += message; }

private:
    std::string_view m_movie;
    size_t m_read = 0;
};

using PlainConverter = MemoryConverter<Swf2HtmlConverterStdio>;
using HookConverter = MemoryConverter<Swf2HtmlConverterStdioHook>;

// A hook converter with the checker's lists.
inline void UseCheckerLists(Swf2HtmlConverter& converter)
{
    converter.SetExtraLinkSchemes(kCheckerSchemes);
    converter.SetExtraLinkExtensions(kCheckerExtensions);
}

// The page a movie of this version gives around body.
inline std::string PageHead(int version)
{
    std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                       "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n<head>\n";
    if (version >= 6)
        head += "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n";
    return head + "<title></title>\n</head>\n<body>\n";
}

inline std::string Page(int version, std::string_view body)
{
    return PageHead(version) + std::string(body) + "</body>\n</html>\n";
}

} // namespace swf
