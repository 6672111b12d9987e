// Fuzz target: XML from outside (feeds, imported settings files, downloaded pages) through the
// XML layer, and what the program reads from a document that loads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "foundation/XmlXPath.h"
#include "platform/XmlLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CXmlDoc doc;
    try {
        doc.LoadXMLUtf8(text, XmlSourceKind::Outside);
    } catch (CError* error) {
        CErrorHolder held(error);
        std::string parseText;
        doc.GetParseErrorText(parseText);
        return 0;
    }
    // Walks the tree without recursion: element texts of the first 100 elements, every
    // instruction's attributes.
    int elements = 0;
    XmlNode node = doc.Document();
    while (node) {
        if (Type(node) == XmlNodeType::Element && elements++ < 100)
            GetNodeText(".", node);
        else if (Type(node) == XmlNodeType::ProcessingInstruction)
            ParsePIAttributes(node);
        XmlNode next = FirstChild(node);
        while (!next && node) {
            next = NextSibling(node);
            if (!next)
                node = Parent(node);
        }
        node = next;
    }
    EvalXPathString("string(/*)", doc.Document());
    return 0;
}
