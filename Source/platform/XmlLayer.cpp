// Start-up of the XML engine, its security preferences and the local-only entity loader.
#include "platform/XmlLayer.h"
#include "platform/XmlVersions.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/functions.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/AsciiCase.h"
#include "platform/Url.h"
#include "platform/XmlErrors.h"

namespace {

bool g_started = false;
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

// Every external resource the engine wants (entities, DTDs, includes, imports, document())
// passes here; what is not a local file is refused before any connection.
xmlParserInputPtr LoadLocalResource(const char* url, const char* /*id*/, xmlParserCtxtPtr context)
{
    if (url == nullptr)
        return nullptr;
    std::optional<std::string> path = LocalPathFromXmlUrl(url);
    const char* refusal = path ? nullptr : "not a local file";
    // Devices and pipes could feed the parser without end.
    struct stat st {};
    if (path && ::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        refusal = "not a regular file";
    if (refusal != nullptr) {
        XmlMessage message;
        message.level = XmlMessage::Level::Error;
        message.domain = XML_FROM_IO;
        message.code = XML_IO_NETWORK_ATTEMPT;
        message.text = "refused to load \"" + std::string(url) + "\": " + refusal;
        ReportXmlMessage(std::move(message));
        return nullptr;
    }
    return xmlNewInputFromFile(context, path->c_str());
}

} // namespace

void InitXmlLayer()
{
    if (g_started)
        return;
    g_started = true;
    xmlInitParser();
    xsltInit();
    exsltRegisterAll();
    xsltRegisterExtModuleFunction(reinterpret_cast<const xmlChar*>("node-set"),
                                  reinterpret_cast<const xmlChar*>("urn:schemas-microsoft-com:xslt"),
                                  xsltFunctionNodeSet);

    g_securityPrefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_READ_FILE, xsltSecurityAllow);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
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
