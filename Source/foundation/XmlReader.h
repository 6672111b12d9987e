// CXmlReader: reads an XML file of the program's own (a site XML) one node at a time, so that a
// document far larger than what a report should hold in memory is read a few small subtrees at a
// time: the caller copies the parts it keeps into documents of its own and lets the rest go.
// Parsed with the options of the program's own documents (XmlSourceKind::Own: no network, no
// blank text between elements).
#pragma once

#include <string>
#include <string_view>

#include "foundation/XmlNode.h"

struct _xmlTextReader;
class XmlErrorCapture;

class CXmlReader {
public:
    // Opens the file; a CReadError naming it when it cannot be opened.
    explicit CXmlReader(const std::string& path);
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Moves to the next node in document order (an element's end is a node of its own); false at
    // the end of the document. A document that is not well-formed is a CMsgError with the
    // parser's text and the code kXmlParseErrorBase + the engine's error number.
    bool Read();
    // Moves past the current node and its subtree to its next sibling (or the parent's end);
    // false at the end of the document.
    bool Skip();

    // The current node: its type (an element's end is XmlNodeType::None), its nesting depth (the
    // document element is 0), its name.
    bool IsElement() const;
    bool IsEndElement() const;
    int Depth() const;
    std::string_view Name() const;
    // Whether the current element is written empty ("<a/>"): no end of it follows.
    bool IsEmptyElement() const;

    // A copy of the current element with its attributes and without children, detached, in doc.
    XmlNodePtr CopyElement(const CXmlDoc& doc);
    // A copy of the current element's whole subtree, detached, in doc. The reader stays on the
    // element; Skip moves past it.
    XmlNodePtr CopySubtree(const CXmlDoc& doc);

private:
    [[noreturn]] void ThrowParseError(const XmlErrorCapture& capture);
    // The reader's answer to a move; throws the parse error it met.
    bool Moved(int result, const XmlErrorCapture& capture);

    std::string m_path;
    int m_fd = -1;
    _xmlTextReader* m_reader = nullptr;
    int m_type = 0;
};
