// Fuzz target: arbitrary bytes as a response's header block (into GetHeaders) and as a body (into
// the body writer, raw and text). The record holds only valid UTF-8, no header name holds CR or
// LF, every cookie value is masked; raw mode writes its input unchanged and text mode never
// writes a CR without a LF after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crawl/fetch/BodyWriter.h"
#include "crawl/fetch/ResponseHeaders.h"
#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

ResponseHead HeadFrom(std::string_view bytes)
{
    ResponseHead head;
    bool first = true;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        bytes.remove_prefix(line.size());
        if (first)
            head.StartBlock(line);
        else
            head.AddLine(line);
        first = false;
    }
    return head;
}

void CheckRecord(const CPageHeaders& record)
{
    for (const PooledString* text :
         {&record.finalUrl, &record.mimeType, &record.charset, &record.statusText, &record.etag})
        Require(IsValidUtf8(text->view()));
    for (const std::string& cookie : record.cookies) {
        Require(IsValidUtf8(cookie));
        Require(MaskCookie(cookie) == cookie);
    }
    for (const auto& [name, value] : record.otherHeaders) {
        Require(IsValidUtf8(name.view()) && IsValidUtf8(value.view()));
        Require(name.view().find_first_of("\r\n") == std::string_view::npos);
        if (EqualsNoCase(name.view(), "Set-Cookie"))
            Require(MaskCookie(value.view()) == value.str());
    }
}

std::string WriteBody(std::string_view body, bool textMode, size_t piece, bool* stayedText = nullptr)
{
    std::string file;
    CBodyWriter writer([&](const char* data, size_t size) { return file.append(data, size), true; }, textMode);
    for (size_t at = 0; at < body.size(); at += piece)
        writer.Write(body.data() + at, std::min(piece, body.size() - at));
    writer.Finish();
    if (stayedText != nullptr)
        *stayedText = writer.IsTextMode();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t piece = 1 + data[0] % 64 * 31;

    CheckRecord(GetHeaders("http://h/p.html", HeadFrom(bytes)));

    Require(WriteBody(bytes, false, piece) == bytes);
    bool stayedText = false;
    std::string text = WriteBody(bytes, true, piece, &stayedText);
    Require(text == WriteBody(bytes, true, CBodyWriter::kBlockSize));
    // A NUL before the first line end stores the body unchanged.
    if (stayedText)
        for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
            Require(at + 1 < text.size() && text[at + 1] == '\n');
    return 0;
}
