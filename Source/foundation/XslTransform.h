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

// An output cut at processing instructions: its pieces in order, each the instruction that opens
// it (its data; none for the first piece) and the output text up to the next one. The views
// point into the output the object holds.
struct XslPieces {
    struct Piece {
        bool opened = false;
        std::string_view marker;
        std::string_view text;
    };
    std::string output;
    std::vector<Piece> pieces;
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
    // methods, and for instructions whose data holds no ">". Outside instructions the output
    // writes "<" only in markup of its own (text and attribute values have it escaped), except in
    // text it writes raw (html script and style elements, xml CDATA sections), which must not
    // hold the instruction's text. pieces is reused (its output's memory is kept).
    void TransformToPieces(const CXmlDoc& source, std::string_view target, XslPieces& pieces);

private:
    // The result document of one transform.
    XmlDocPtr Apply(const CXmlDoc& source);
    // The result in the output method and encoding, appended to output.
    void Serialize(_xmlDoc* result, std::string& output);

    CXmlDoc& m_stylesheet;
    XsltStylesheetPtr m_style;
    bool m_stripsSpace = false;
};
