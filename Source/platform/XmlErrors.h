// Where the XML engine's messages go: to the collector of the calling thread, never to stderr.
//
// libxml2 reports through a per-thread handler and libxslt through one process-wide function;
// both end in the XmlErrorCapture that the calling thread holds. Messages raised while the
// thread holds none are dropped. A capture keeps a bounded number of messages of bounded
// length, so hostile input cannot grow it without limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct _xmlXPathContext;
struct _xsltTransformContext;

struct XmlMessage {
    enum class Level { Warning = 1, Error = 2, Fatal = 3 };
    Level level = Level::Error;
    int domain = 0;   // the engine's module (parser, namespace, XPath ...); 0 for libxslt texts
    int code = 0;     // the engine's error number; 0 for libxslt texts
    int line = 0;     // 0 when unknown
    std::string file; // the document address the line counts in; empty when unknown
    std::string text; // without its line end, at most kMaxXmlMessageText bytes
};

inline constexpr size_t kMaxXmlMessages = 64;
inline constexpr size_t kMaxXmlMessageText = 1024;

class XmlErrorCapture {
public:
    // Becomes the calling thread's collector until destroyed; the one before is restored then.
    XmlErrorCapture();
    ~XmlErrorCapture();
    XmlErrorCapture(const XmlErrorCapture&) = delete;
    XmlErrorCapture& operator=(const XmlErrorCapture&) = delete;

    const std::vector<XmlMessage>& Messages() const { return m_messages; }
    // The first message of level error or fatal; null when there is none.
    const XmlMessage* FirstError() const;
    // Every message, one a line, with "..." when some were dropped.
    std::string Text() const;
    void Clear();

    void Add(XmlMessage message);
    // Adds text that the engine writes in pieces; each line end closes one message.
    void AddText(std::string_view text);

private:
    XmlErrorCapture* m_previous;
    std::vector<XmlMessage> m_messages;
    std::string m_pending; // libxslt text not yet ended by a line end
    size_t m_dropped = 0;
};

// Adds a message of the program's own (a refusal the engine cannot phrase) to the calling
// thread's capture; dropped when it holds none.
void ReportXmlMessage(XmlMessage message);

// Routes the engine's handlers (the calling thread's and those of threads started later, and
// libxslt's process-wide ones) to the captures. Called by the start-up of the XML layer.
void RouteXmlErrors();

// The per-context handlers of an XPath evaluation and of a transform.
void RouteXPathErrors(_xmlXPathContext* context);
void RouteXsltErrors(_xsltTransformContext* context);
