// The XML engine of the program: libxml2, libxslt and libexslt in place of the platform's DOM,
// XPath and XSLT component. This part starts and ends the engine and fixes what it may reach.
//
// Only local files are ever read: every external entity, DTD, include, import and document()
// goes through the program's loader, which refuses any address that is not a local file.
// Stylesheets may read local files and nothing else: no network access in either direction, no
// file written, no folder made.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct _xsltTransformContext;

// Starts the engine: parser, XSLT and EXSLT, msxsl:node-set, the security preferences, the
// entity loader and the error routing. Called once by main (and by every test program) before
// any thread exists; later calls do nothing.
void InitXmlLayer();

// Frees the engine's globals; at exit, after every thread that used the engine has ended.
void TermXmlLayer();

// Puts the security preferences on a transform context.
void ApplyXsltSecurity(_xsltTransformContext* context);

// The address a document loaded from a file carries, so that relative includes, imports and
// document() calls resolve against its folder: "file://" and the absolute path with every byte
// other than ASCII letters, digits, "-._~/" percent-encoded (the engine's resolver rejects
// spaces and non-ASCII text).
std::string MakeXmlFileUrl(std::string_view absolutePath);

// The local path an address names: "file:" addresses decoded (empty host or "localhost"
// only), an address without a scheme taken as a path. nullopt for every other address.
std::optional<std::string> LocalPathFromXmlUrl(std::string_view url);

// While one exists, the calling thread's loads of external resources (entities, DTDs) are all
// refused: the parse of a template reads nothing but its own text.
class XmlRefuseLoadsScope {
public:
    XmlRefuseLoadsScope();
    ~XmlRefuseLoadsScope();
    XmlRefuseLoadsScope(const XmlRefuseLoadsScope&) = delete;
    XmlRefuseLoadsScope& operator=(const XmlRefuseLoadsScope&) = delete;

private:
    bool m_previous;
};

// While one exists, the calling thread's stylesheets read only local files that allowed accepts
// (given the path): includes and imports while compiling, document() while transforming, and
// whatever those load. A write attempt stops the running transform, which then fails.
class XslReadConfinementScope {
public:
    explicit XslReadConfinementScope(std::function<bool(std::string_view path)> allowed);
    ~XslReadConfinementScope();
    XslReadConfinementScope(const XslReadConfinementScope&) = delete;
    XslReadConfinementScope& operator=(const XslReadConfinementScope&) = delete;

private:
    const std::function<bool(std::string_view)>* m_previous;
    std::function<bool(std::string_view)> m_allowed;
};
