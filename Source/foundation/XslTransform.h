// CXslTransform: a stylesheet compiled once and applied to any number of source documents, for
// the reports that write many pages (or many pieces of pages) with one template. Each transform
// passes the parameters recorded on the stylesheet document at that moment (CXmlDoc::
// SetXslParam), and runs with the stylesheet's trust: a template from a template folder stays
// confined to its folder and bounded by the budgets of platform/XslLimits.h, as with
// CXmlDoc::TransformToFile.
//
// A report can also take a transform's output in pieces: cut at the processing instructions of
// one target that the template writes, so that the program puts text of its own (rows written
// elsewhere) in their places.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/XmlOwners.h"

class CXmlDoc;

// One piece of an output cut at processing instructions: the instruction that opens it (its
// data, "" for the first piece, which no instruction opens) and the output text up to the next
// one.
struct XslPiece {
    bool opened = false;
    std::string marker;
    std::string text;
};

class CXslTransform {
public:
    // Compiles the stylesheet; a CXslTransformError when it does not compile. The stylesheet
    // document must outlive this object.
    explicit CXslTransform(CXmlDoc& stylesheet);
    ~CXslTransform();
    CXslTransform(const CXslTransform&) = delete;
    CXslTransform& operator=(const CXslTransform&) = delete;

    // Every byte of the output, in the output encoding (CXmlDoc::TransformToString).
    std::string TransformToString(const CXmlDoc& source);
    // The output written over path only once the transform has succeeded (a CWriteError when it
    // cannot be written).
    void TransformToFile(const CXmlDoc& source, const std::string& path);
    // The output cut at every processing instruction whose target is target, in order; the
    // instructions themselves are not part of any text. Only for the html and xml output
    // methods; an instruction whose data holds ">" (the html form's end), or a cut that does not
    // find the instructions the result holds, is a CXslTransformError.
    std::vector<XslPiece> TransformToPieces(const CXmlDoc& source, std::string_view target);

private:
    // The result document of one transform.
    XmlDocPtr Apply(const CXmlDoc& source);
    std::string Serialize(_xmlDoc* result);

    CXmlDoc& m_stylesheet;
    XsltStylesheetPtr m_style;
    bool m_stripsSpace = false;
};
