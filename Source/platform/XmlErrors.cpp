// The thread-local collectors of the engine's messages and the handlers that feed them.
#include "platform/XmlErrors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxslt/xsltutils.h>

namespace {

// The calling thread's collector, or null when it has none; every handler checks it and drops the
// message when it is null.
thread_local XmlErrorCapture* t_capture = nullptr;

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 sequence.
std::string_view CutText(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // Here text[maxBytes] exists; stepping back over continuation bytes (10xxxxxx) stops on a lead
    // byte, which is left out with its sequence. For "é" (C3 A9) and maxBytes 1, end moves from 1
    // to 0 and the result is empty.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string_view WithoutLineEnd(std::string_view text)
{
    // Strips every trailing CR and LF, so "x\r\n" becomes "x".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

void OnStructuredError(void* /*userData*/, xmlErrorPtr error)
{
    if (t_capture == nullptr || error == nullptr)
        return;
    XmlMessage message;
    switch (error->level) {
    case XML_ERR_WARNING:
        message.level = XmlMessage::Level::Warning;
        break;
    case XML_ERR_FATAL:
        message.level = XmlMessage::Level::Fatal;
        break;
    // Any level other than warning or fatal, including XML_ERR_NONE, is kept as an error.
    default:
        message.level = XmlMessage::Level::Error;
        break;
    }
    message.domain = error->domain;
    message.code = error->code;
    message.line = error->line;
    if (error->file != nullptr)
        message.file = error->file;
    // The text is not cut here; Add cuts it and the file name to kMaxXmlMessageText bytes.
    message.text = error->message != nullptr ? WithoutLineEnd(error->message) : std::string_view("error");
    t_capture->Add(std::move(message));
}

void OnGenericError(void* /*context*/, const char* format, ...)
{
    if (t_capture == nullptr || format == nullptr)
        return;
    // The extra byte holds vsnprintf's terminating NUL. n is the length the whole text would have
    // had, so an n above the limit means the text was cut.
    char buffer[kMaxXmlMessageText + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::string_view text(buffer, std::min<size_t>(static_cast<size_t>(n), kMaxXmlMessageText));
    t_capture->AddText(text);
    // A cut text lost its line end; the format still shows whether the piece ended a message.
    if (static_cast<size_t>(n) > kMaxXmlMessageText && std::string_view(format).ends_with('\n'))
        t_capture->AddText("\n");
}

// libxslt's debugging output is not wanted anywhere.
void OnDebugText(void* /*context*/, const char* /*format*/, ...) {}

} // namespace

// Saving the outer capture makes captures nest, which holds only if each thread destroys them in
// the reverse order it made them.
XmlErrorCapture::XmlErrorCapture() : m_previous(t_capture)
{
    t_capture = this;
}

XmlErrorCapture::~XmlErrorCapture()
{
    t_capture = m_previous;
}

const XmlMessage* XmlErrorCapture::FirstError() const
{
    // Only warnings are skipped, so a fatal message counts as an error here.
    for (const XmlMessage& message : m_messages)
        if (message.level != XmlMessage::Level::Warning)
            return &message;
    return nullptr;
}

std::string XmlErrorCapture::Text() const
{
    std::string text;
    for (const XmlMessage& message : m_messages) {
        text += message.text;
        text += '\n';
    }
    // A piece not yet ended by a line end still shows, as the last line.
    if (!m_pending.empty()) {
        text += m_pending;
        text += '\n';
    }
    if (m_dropped != 0)
        text += "...\n";
    return text;
}

void XmlErrorCapture::Clear()
{
    m_messages.clear();
    m_pending.clear();
    m_dropped = 0;
}

void XmlErrorCapture::Add(XmlMessage message)
{
    // Past the limit a message is only counted, and Text then ends with "..."; Clear resets the
    // count.
    if (m_messages.size() >= kMaxXmlMessages) {
        ++m_dropped;
        return;
    }
    // Cutting through CutText keeps whole UTF-8 characters, so a message never ends in a broken
    // sequence.
    message.text.resize(CutText(message.text, kMaxXmlMessageText).size());
    message.file.resize(CutText(message.file, kMaxXmlMessageText).size());
    m_messages.push_back(std::move(message));
}

void XmlErrorCapture::AddText(std::string_view text)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        // Once a line reaches the limit, its later pieces are dropped until its line end. With
        // 1000 bytes pending, a 100-byte piece adds at most 24.
        if (m_pending.size() < kMaxXmlMessageText)
            m_pending.append(CutText(piece, kMaxXmlMessageText - m_pending.size()));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
        XmlMessage message;
        message.text = WithoutLineEnd(m_pending);
        m_pending.clear();
        // A bare line end, or a line of only a CR, adds no message.
        if (!message.text.empty())
            Add(std::move(message));
    }
}

void ReportXmlMessage(XmlMessage message)
{
    if (t_capture != nullptr)
        t_capture->Add(std::move(message));
}

void RouteXmlErrors()
{
    // The ThrDef call sets the handler for threads started later; the plain call sets it for the
    // calling thread.
    xmlThrDefSetStructuredErrorFunc(nullptr, OnStructuredError);
    xmlSetStructuredErrorFunc(nullptr, OnStructuredError);
    // A few places of libxml2 still write through the generic function.
    xmlThrDefSetGenericErrorFunc(nullptr, OnGenericError);
    xmlSetGenericErrorFunc(nullptr, OnGenericError);
    xsltSetGenericErrorFunc(nullptr, OnGenericError);
    xsltSetGenericDebugFunc(nullptr, OnDebugText);
}

void RouteXPathErrors(_xmlXPathContext* context)
{
    if (context == nullptr)
        return;
    // Per-context handler; XPath errors raised through the context go here.
    context->error = OnStructuredError;
}

void RouteXsltErrors(_xsltTransformContext* context)
{
    // Transform errors take the generic text path, so their messages have domain 0 and code 0.
    if (context != nullptr)
        xsltSetTransformErrorFunc(context, nullptr, OnGenericError);
}
