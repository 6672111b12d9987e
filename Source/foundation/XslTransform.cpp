// CXslTransform over libxslt.
#include "foundation/XslTransform.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <algorithm>
#include <functional>
#include <optional>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/Utf8.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlTree.h"
#include "platform/FileContents.h"
#include "platform/XmlErrors.h"
#include "platform/XmlLayer.h"
#include "platform/XslLimits.h"

namespace {

// True when the compiled stylesheet, or one it imports, strips white space from the source.
bool StripsSpace(xsltStylesheetPtr style)
{
    // Walks the compiled stylesheet and then each of its imports in turn. Any strip-space table,
    // or stripAll set to 1, means that Apply must copy the source before each transform.
    for (xsltStylesheetPtr s = style; s != nullptr; s = xsltNextImport(s))
        if (s->stripSpaces != nullptr || s->stripAll == 1)
            return true;
    return false;
}

// The error carries the limit that stopped the transform (if one did) and the engine's messages.
[[noreturn]] void ThrowTransformError(const XmlErrorCapture& capture, const char* what, int line,
                                      std::string_view limit = {})
{
    std::string messages = capture.Text();
    LogPrintf(LOG_ERRORS, "CXmlDoc::Transform() %s\n%s", what, messages.c_str());
    // The log receives the messages as captured. The error's detail gets the stopping limit first,
    // if there is one, then the messages passed through RepairUtf8, and loses its trailing
    // newlines.
    std::string detail = limit.empty() ? std::string() : "Stopped: " + std::string(limit) + ".\n";
    detail += RepairUtf8(messages);
    while (!detail.empty() && detail.back() == '\n')
        detail.pop_back();
    // The error is thrown as a pointer made with new, so callers catch CError*.
    throw new CXslTransformError(kResultFail, QV_SOURCE_FILE, line, detail);
}

// A template reads only inside its own folder, while it compiles and while it runs.
void ConfineTemplate(const CXmlDoc& stylesheet, std::optional<XslReadConfinementScope>& confinement)
{
    // Only template-kind stylesheets are confined. The scope lives in the caller's optional, so it
    // lasts until that caller returns.
    if (stylesheet.GetSourceKind() == XmlSourceKind::Template)
        confinement.emplace([folder = stylesheet.GetFolder()](std::string_view path) {
            // An empty folder admits no path at all rather than every path.
            return !folder.empty() && IsPathInFolder(path, folder);
        });
}

// Appends what the engine writes to a string.
int AppendToString(void* context, const char* bytes, int length)
{
    // Returning the full length tells the output buffer that every byte was taken.
    static_cast<std::string*>(context)->append(bytes, static_cast<size_t>(length));
    return length;
}

} // namespace

CXslTransform::CXslTransform(CXmlDoc& stylesheet) : m_stylesheet(stylesheet)
{
    XmlErrorCapture capture;
    if (!stylesheet.get())
        ThrowTransformError(capture, "without a stylesheet", __LINE__);
    std::optional<XslReadConfinementScope> confinement;
    ConfineTemplate(stylesheet, confinement);

    // The engine takes over the document it compiles and changes it; the caller's stays as it is.
    XmlDocPtr copy(xmlCopyDoc(stylesheet.get(), 1));
    if (!copy)
        ThrowTransformError(capture, "cannot copy the stylesheet", __LINE__);
    // The copy stays owned by copy until compiling has succeeded, so a throw here still frees it.
    m_style.reset(xsltParseStylesheetDoc(copy.get()));
    if (!m_style)
        ThrowTransformError(capture, "cannot compile the stylesheet", __LINE__);
    copy.release();

    // An encoding the engine does not know would be declared while UTF-8 is written.
    const xmlChar* encoding = nullptr;
    // XSLT_GET_IMPORT_PTR takes the first encoding set on the stylesheet or, failing that, on its
    // imports.
    XSLT_GET_IMPORT_PTR(encoding, m_style.get(), encoding)
    if (encoding != nullptr) {
        // A handler that is found is only probed and closed again.
        if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding))) {
            xmlCharEncCloseFunc(handler);
        } else {
            LogPrintf(LOG_ERRORS, "CXmlDoc::Transform() unknown output encoding \"%s\", using UTF-8\n",
                      reinterpret_cast<const char*>(encoding));
            // Both the caller's document and the compiled stylesheet now say UTF-8, so Serialize
            // later writes without an encoder.
            stylesheet.SetXslOutputEncoding("UTF-8");
            xmlFree(m_style->encoding);
            m_style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        }
    }
    // Computed once here, so that Apply does not walk the imports on every transform.
    m_stripsSpace = StripsSpace(m_style.get());
}

CXslTransform::~CXslTransform() = default;

XmlDocPtr CXslTransform::Apply(const CXmlDoc& source)
{
    XmlErrorCapture capture;
    if (!source.get())
        ThrowTransformError(capture, "without a document", __LINE__);
    std::optional<XslReadConfinementScope> confinement;
    // The confinement covers running the transform as well as compiling it.
    ConfineTemplate(m_stylesheet, confinement);

    // xsl:strip-space removes text nodes from the source itself.
    XmlDocPtr sourceCopy;
    xmlDocPtr input = source.get();
    // Without strip-space, the caller's document goes to the engine unchanged.
    if (m_stripsSpace) {
        sourceCopy.reset(xmlCopyDoc(input, 1));
        if (!sourceCopy)
            ThrowTransformError(capture, "cannot copy the source", __LINE__);
        input = sourceCopy.get();
    }

    XsltTransformContextPtr context(xsltNewTransformContext(m_style.get(), input));
    if (!context)
        ThrowTransformError(capture, "cannot make a transform context", __LINE__);
    // Security and error routing are set before the parameters, because xsltEvalOneUserParam
    // already evaluates XPath in this context.
    ApplyXsltSecurity(context.get());
    RouteXsltErrors(context.get());
    // The parameters are read on every Apply, so SetXslParam between transforms changes the next
    // one. Expression values are evaluated as XPath; the others are passed as literal strings.
    if (const XmlDocExtras* extras = FindXmlDocExtras(m_stylesheet.get()))
        for (const XslParamValue& param : extras->params) {
            if (param.expression)
                xsltEvalOneUserParam(context.get(), XmlChars(param.name), XmlChars(param.value));
            else
                xsltQuoteOneUserParam(context.get(), XmlChars(param.name), XmlChars(param.value));
        }
    XmlDocPtr result;
    if (m_stylesheet.GetSourceKind() == XmlSourceKind::Template) {
        // The budgets scale with the source's size in bytes. The scope ends with this block, after
        // the check below.
        XslLimitScope limits(context.get(), ComputeXslBudgets(TemplateLimitFigures(), source.GetSourceBytes()));
        result.reset(xsltApplyStylesheetUser(m_style.get(), input, nullptr, nullptr, nullptr, context.get()));
        if (!result || context->state != XSLT_STATE_OK) {
            // The partial result may be large: free it before the error is built.
            result.reset();
            std::string messages = capture.Text();
            // StoppedBy reads the captured messages to name the limit that ended the run, if one
            // did.
            ThrowTransformError(capture, "failed", __LINE__, limits.StoppedBy(messages));
        }
    } else {
        result.reset(xsltApplyStylesheetUser(m_style.get(), input, nullptr, nullptr, nullptr, context.get()));
    }
    // This check covers non-template runs; a template run has already passed the same test inside
    // its block.
    if (!result || context->state != XSLT_STATE_OK)
        ThrowTransformError(capture, "failed", __LINE__);
    return result;
}

void CXslTransform::Serialize(xmlDocPtr result, std::string& output)
{
    XmlErrorCapture capture;
    // The encoder as the engine's own serializers choose it: none for UTF-8.
    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, m_style.get(), encoding)
    xmlCharEncodingHandlerPtr encoder = nullptr;
    if (encoding != nullptr) {
        // An unknown encoding leaves encoder null as well, so the bytes are written as UTF-8.
        encoder = xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding));
        if (encoder != nullptr && xmlStrEqual(reinterpret_cast<const xmlChar*>(encoder->name),
                                              reinterpret_cast<const xmlChar*>("UTF-8")))
            encoder = nullptr;
    }
    // The output string is AppendToString's context, so text is appended after what output already
    // holds.
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, &output, encoder);
    if (buffer == nullptr)
        ThrowTransformError(capture, "cannot write the output", __LINE__);
    int written = xsltSaveResultTo(buffer, result, m_style.get());
    // The buffer is closed even when saving failed, so it is freed before any throw. Closing also
    // flushes the remaining bytes into output.
    if (xmlOutputBufferClose(buffer) < 0 || written < 0)
        ThrowTransformError(capture, "cannot write the output", __LINE__);
}

std::string CXslTransform::TransformToString(const CXmlDoc& source)
{
    XmlDocPtr result = Apply(source);
    std::string output;
    Serialize(result.get(), output);
    return output;
}

void CXslTransform::TransformToFile(const CXmlDoc& source, const std::string& path)
{
    std::string output = TransformToString(source);
    // Nothing is written if the transform throws, so the file at path is untouched on failure.
    if (int error = ReplaceFileContents(path, output))
        throw new CWriteError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
}

void CXslTransform::TransformToPieces(const CXmlDoc& source, std::string_view target, XslPieces& pieces)
{
    // clear keeps the output string's capacity for the next call.
    pieces.output.clear();
    pieces.pieces.clear();
    {
        // The result document is freed before the output is searched.
        XmlDocPtr result = Apply(source);
        Serialize(result.get(), pieces.output);
    }
    const xmlChar* method = nullptr;
    XSLT_GET_IMPORT_PTR(method, m_style.get(), method)
    const bool html = method != nullptr && xmlStrEqual(method, reinterpret_cast<const xmlChar*>("html"));
    // A missing method counts as xml. Any other method is rejected only after serialising.
    const bool xml = method == nullptr || xmlStrEqual(method, reinterpret_cast<const xmlChar*>("xml"));
    if (!html && !xml) {
        XmlErrorCapture capture;
        ThrowTransformError(capture, "cannot cut a text output", __LINE__);
    }

    const std::string opening = "<?" + std::string(target);
    // For the target wsx-row, the opening is "<?wsx-row". The closing is "?>" for xml and ">" for
    // html, whose processing instructions end at ">".
    const std::string_view closing = html ? ">" : "?>";
    const std::string_view output = pieces.output;
    const std::boyer_moore_horspool_searcher search(opening.begin(), opening.end());
    // The first piece has no opening instruction: opened is false and the marker is empty.
    pieces.pieces.push_back({});
    size_t done = 0;
    auto at = output.begin();
    while ((at = std::search(at, output.end(), search)) != output.end()) {
        size_t start = static_cast<size_t>(at - output.begin());
        size_t data = start + opening.size();
        // After the target comes either a space and then the data, or the closing at once, giving
        // empty data. Any other character, as in "<?wsx-rows" when looking for wsx-row, means a
        // longer target, and the search resumes one character later.
        if (data < output.size() && output[data] == ' ') {
            ++data;
        } else if (output.compare(data, closing.size(), closing) != 0) {
            ++at; // a longer target
            continue;
        }
        // For "a<?wsx-row issue?>b": start is 1, data is 11, end is 16, so the marker is "issue".
        // done becomes 18, the first piece's text is "a" and the last piece's text is "b".
        size_t end = output.find(closing, data);
        if (end == std::string_view::npos)
            break;
        pieces.pieces.back().text = output.substr(done, start - done);
        pieces.pieces.push_back({true, output.substr(data, end - data), {}});
        done = end + closing.size();
        at = output.begin() + static_cast<std::ptrdiff_t>(done);
    }
    // The last piece takes everything after the final instruction. With no instruction at all, the
    // single piece holds the whole output.
    pieces.pieces.back().text = output.substr(done);
}
