// Start-up of the XML engine, its security preferences and the local-only entity loader.
#include "platform/XmlLayer.h"
#include "platform/XmlVersions.h"

#include <libexslt/exslt.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/functions.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/RegularFile.h"
#include "platform/Url.h"
#include "platform/XmlErrors.h"

namespace {

// The starting size of libxml2's growable buffers (its default is 4 KB).
constexpr int kXmlStartBufferSize = 256;

bool g_started = false;
thread_local bool t_refuseLoads = false;
thread_local const std::function<bool(std::string_view)>* t_readAllowed = nullptr;
xsltSecurityPrefsPtr g_securityPrefs = nullptr;
xmlExternalEntityLoader g_defaultLoader = nullptr;

bool IsSchemeChar(char c, bool first)
{
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme of an absolute address ("" for a path).
std::string_view SchemeOf(std::string_view url)
{
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(url[i], i == 0))
            return {};
    return url.substr(0, colon);
}

// The input of a local file that is a regular one, opened without waiting on what the path
// names; the file keeps its name, against which relative addresses in it resolve. Null with
// the reason when it cannot be had; refused tells a path that is no regular file from one that
// cannot be opened.
xmlParserInputPtr OpenLocalInput(xmlParserCtxtPtr context, const std::string& path, std::string& why, bool& refused)
{
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        refused = errno == kNotRegularFileErrno || errno == EISDIR;
        why = refused ? "not a regular file" : std::strerror(errno);
        return nullptr;
    }
    // The buffer owns the descriptor from here on, and the input the buffer.
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFd(fd, XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr) {
        ::close(fd);
        why = "out of memory";
        return nullptr;
    }
    xmlParserInputPtr input = xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
        xmlFreeParserInputBuffer(buffer);
        why = "out of memory";
        return nullptr;
    }
    input->filename = reinterpret_cast<const char*>(xmlCanonicPath(reinterpret_cast<const xmlChar*>(path.c_str())));
    char* directory = xmlParserGetDirectory(path.c_str());
    input->directory = directory;
    if (context != nullptr && context->directory == nullptr && directory != nullptr)
        context->directory = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(directory)));
    return input;
}

// Every external resource the engine wants (entities, DTDs, includes, imports, document())
// passes here; what is not a local file is refused before any connection.
xmlParserInputPtr LoadLocalResource(const char* url, const char* /*id*/, xmlParserCtxtPtr context)
{
    if (url == nullptr)
        return nullptr;
    std::optional<std::string> path = LocalPathFromXmlUrl(url);
    std::string refusal = path ? std::string() : "not a local file";
    if (t_refuseLoads)
        refusal = "a template reads no external resource";
    else if (path && t_readAllowed != nullptr && !(*t_readAllowed)(*path))
        refusal = "outside the template's folder";
    bool refused = !refusal.empty();
    // Devices and pipes could hold up the open or feed the parser without end.
    if (!refused)
        if (xmlParserInputPtr input = OpenLocalInput(context, *path, refusal, refused))
            return input;
    XmlMessage message;
    message.level = XmlMessage::Level::Error;
    message.domain = XML_FROM_IO;
    message.code = refused ? XML_IO_NETWORK_ATTEMPT : XML_IO_LOAD_ERROR;
    message.text = (refused ? "refused to load \"" : "failed to load \"") + std::string(url) + "\": " + refusal;
    ReportXmlMessage(std::move(message));
    return nullptr;
}

// Local reads of stylesheets: free, unless the thread confines them.
int CheckReadFile(xsltSecurityPrefsPtr /*prefs*/, xsltTransformContextPtr /*context*/, const char* value)
{
    if (t_readAllowed == nullptr)
        return 1;
    std::optional<std::string> path = value != nullptr ? LocalPathFromXmlUrl(value) : std::nullopt;
    return path && (*t_readAllowed)(*path) ? 1 : 0;
}

// Writes are refused; a confined stylesheet that tries one has its transform stopped, so the
// attempt is an error and not a quietly missing file.
int CheckWriteFile(xsltSecurityPrefsPtr /*prefs*/, xsltTransformContextPtr context, const char* /*value*/)
{
    if (context != nullptr && t_readAllowed != nullptr)
        context->state = XSLT_STATE_STOPPED;
    return 0;
}

} // namespace

XmlRefuseLoadsScope::XmlRefuseLoadsScope() : m_previous(t_refuseLoads)
{
    t_refuseLoads = true;
}

XmlRefuseLoadsScope::~XmlRefuseLoadsScope()
{
    t_refuseLoads = m_previous;
}

XslReadConfinementScope::XslReadConfinementScope(std::function<bool(std::string_view)> allowed)
    : m_previous(t_readAllowed), m_allowed(std::move(allowed))
{
    t_readAllowed = &m_allowed;
}

XslReadConfinementScope::~XslReadConfinementScope()
{
    t_readAllowed = m_previous;
}

void InitXmlLayer()
{
    if (g_started)
        return;
    g_started = true;
    xmlInitParser();
    // The buffers libxml2 makes for each string value an XPath or xsl:value-of takes (and for
    // each text node's content) start at this size and grow as needed. At the default 4 KB each
    // is a large-bin allocation, and a transform over a tree of many thousand nodes spends most
    // of its time in the allocator finding one; at 256 bytes they come from the thread's cache.
    xmlThrDefDefaultBufferSize(kXmlStartBufferSize);
    xmlDefaultBufferSize = kXmlStartBufferSize;
    xsltInit();
    exsltRegisterAll();
    xsltRegisterExtModuleFunction(reinterpret_cast<const xmlChar*>("node-set"),
                                  reinterpret_cast<const xmlChar*>("urn:schemas-microsoft-com:xslt"),
                                  xsltFunctionNodeSet);

    g_securityPrefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_READ_FILE, CheckReadFile);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_WRITE_FILE, CheckWriteFile);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    // Covers xsl:include and xsl:import while a stylesheet compiles.
    xsltSetDefaultSecurityPrefs(g_securityPrefs);

    g_defaultLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(LoadLocalResource);
    RouteXmlErrors();
}

void TermXmlLayer()
{
    if (!g_started)
        return;
    g_started = false;
    xsltSetDefaultSecurityPrefs(nullptr);
    xsltFreeSecurityPrefs(g_securityPrefs);
    g_securityPrefs = nullptr;
    xmlSetExternalEntityLoader(g_defaultLoader);
    xsltCleanupGlobals();
    xmlCleanupParser();
}

void ApplyXsltSecurity(_xsltTransformContext* context)
{
    xsltSetCtxtSecurityPrefs(g_securityPrefs, context);
}

std::string MakeXmlFileUrl(std::string_view absolutePath)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    if (!absolutePath.starts_with('/'))
        url += '/';
    for (char c : absolutePath) {
        auto b = static_cast<unsigned char>(c);
        bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                    b == '.' || b == '_' || b == '~' || b == '/';
        if (keep) {
            url += c;
        } else {
            url += '%';
            url += kHexDigits[b >> 4];
            url += kHexDigits[b & 0x0F];
        }
    }
    return url;
}

std::optional<std::string> LocalPathFromXmlUrl(std::string_view url)
{
    if (url.empty() || url.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string_view scheme = SchemeOf(url);
    if (scheme.empty())
        return std::string(url);
    if (!EqualsNoCase(scheme, "file"))
        return std::nullopt;
    return FileUrlToPath(url);
}

namespace {

// A library's version number as the libraries give it ("20914" for 2.9.14) in dotted form.
std::string DottedVersion(const char* number)
{
    int value = std::atoi(number);
    return std::to_string(value / 10000) + "." + std::to_string(value / 100 % 100) + "." + std::to_string(value % 100);
}

} // namespace

std::string GetXmlLibraryVersion()
{
    return DottedVersion(xmlParserVersion);
}

std::string GetXsltLibraryVersion()
{
    return DottedVersion(xsltEngineVersion);
}
