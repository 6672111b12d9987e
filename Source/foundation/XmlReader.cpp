// CXmlReader over libxml2's text reader.
#include "foundation/XmlReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlTree.h"
#include "platform/XmlErrors.h"
#include "platform/XmlLayer.h"
#include "platform/XmlParse.h"

CXmlReader::CXmlReader(const std::string& path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat facts {};
    int error = m_fd < 0 ? errno : ::fstat(m_fd, &facts) != 0 ? errno : S_ISREG(facts.st_mode) ? 0 : EINVAL;
    if (error == 0) {
        XmlErrorCapture capture;
        std::string url = MakeXmlFileUrl(path);
        m_reader = xmlReaderForFd(m_fd, url.c_str(), nullptr, XmlParserOptionFlags({XmlSourceKind::Own, false, false}));
        if (m_reader == nullptr)
            error = ENOMEM;
    }
    if (error != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw new CReadError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
    }
}

CXmlReader::~CXmlReader()
{
    xmlFreeTextReader(m_reader);
    ::close(m_fd);
}

void CXmlReader::ThrowParseError(const XmlErrorCapture& capture)
{
    const XmlMessage* error = capture.FirstError();
    std::string text = error != nullptr ? error->text : "The document cannot be read.";
    int code = error != nullptr && error->code > 0 ? error->code : XML_ERR_INTERNAL_ERROR;
    throw new CMsgError(text + "\n" + m_path + " line " + std::to_string(error != nullptr ? error->line : 0) + "\n",
                        kXmlParseErrorBase + static_cast<uint32_t>(code), QV_SOURCE_FILE, __LINE__);
}

bool CXmlReader::Moved(int result, const XmlErrorCapture& capture)
{
    if (result < 0 || capture.FirstError() != nullptr)
        ThrowParseError(capture);
    m_type = result == 1 ? xmlTextReaderNodeType(m_reader) : 0;
    return result == 1;
}

bool CXmlReader::Read()
{
    XmlErrorCapture capture;
    return Moved(xmlTextReaderRead(m_reader), capture);
}

bool CXmlReader::Skip()
{
    XmlErrorCapture capture;
    return Moved(xmlTextReaderNext(m_reader), capture);
}

bool CXmlReader::IsElement() const
{
    return m_type == XML_READER_TYPE_ELEMENT;
}

bool CXmlReader::IsEndElement() const
{
    return m_type == XML_READER_TYPE_END_ELEMENT;
}

int CXmlReader::Depth() const
{
    return xmlTextReaderDepth(m_reader);
}

std::string_view CXmlReader::Name() const
{
    const xmlChar* name = xmlTextReaderConstLocalName(m_reader);
    return name != nullptr ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

bool CXmlReader::IsEmptyElement() const
{
    return IsElement() && xmlTextReaderIsEmptyElement(m_reader) == 1;
}

XmlNodePtr CXmlReader::CopyElement(const CXmlDoc& doc)
{
    xmlNodePtr node = IsElement() ? xmlTextReaderCurrentNode(m_reader) : nullptr;
    if (node == nullptr || doc.get() == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    // 2: the attributes and namespaces, no children (the reader may have parsed some already).
    XmlNodePtr copy(xmlDocCopyNode(node, doc.get(), 2));
    if (!copy)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    return copy;
}

XmlNodePtr CXmlReader::CopySubtree(const CXmlDoc& doc)
{
    if (!IsElement() || doc.get() == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    XmlErrorCapture capture;
    xmlNodePtr node = xmlTextReaderExpand(m_reader);
    if (node == nullptr || capture.FirstError() != nullptr)
        ThrowParseError(capture);
    XmlNodePtr copy(xmlDocCopyNode(node, doc.get(), 1));
    if (!copy)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    return copy;
}
