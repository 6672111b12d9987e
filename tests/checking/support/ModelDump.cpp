// The model dump of golden files.
#include "ModelDump.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/Escape.h"

namespace checking_test {

namespace {

// Writes 2 * level spaces, then the node. An element's children follow at level + 1, so <p>hi</p>
// at level 0 gives p, then "hi" in quotes indented by two spaces.
void DumpNode(XmlNode node, int level, std::string& out)
{
    out.append(static_cast<size_t>(level) * 2, ' ');
    switch (Type(node)) {
    case XmlNodeType::Element:
        out += Name(node);
        for (const auto& [name, value] : Attributes(node))
            out += ' ' + name + "=\"" + XmlEscape(value) + '"';
        out += '\n';
        for (XmlNode child = FirstChild(node); child; child = NextSibling(child))
            DumpNode(child, level + 1, out);
        return;
    case XmlNodeType::Text:
    case XmlNodeType::CData:
        out += '"' + XmlEscape(Value(node)) + "\"\n";
        return;
    case XmlNodeType::Comment:
        out += "<!--" + XmlEscape(Value(node)) + "-->\n";
        return;
    case XmlNodeType::ProcessingInstruction:
        // The target and data are always separated by one space, even when the data is empty.
        out += "<?" + Name(node) + " " + XmlEscape(Value(node)) + "?>\n";
        return;
    // Any other node type shows only its name.
    default:
        out += Name(node) + '\n';
        return;
    }
}

} // namespace

std::string DumpModel(XmlNode top)
{
    std::string out;
    // A null top gives an empty dump.
    if (top)
        DumpNode(top, 0, out);
    return out;
}

std::string ReadGolden(const std::string& path, const std::string& actual)
{
    // Only the exact value "1" writes the file; any other value just reads.
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
        std::ofstream(path, std::ios::binary) << actual;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // If the file cannot be opened, nothing is copied and the result is empty, which then differs
    // from any non-empty actual.
    text << file.rdbuf();
    return text.str();
}

} // namespace checking_test
