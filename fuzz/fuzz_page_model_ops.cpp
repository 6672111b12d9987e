// Fuzz target: the DOM operations of the checker framework as a checker would call them, with
// arbitrary names and bytes from a hostile page. The input is a stream of operations; a root
// runs them, closes what is left open, and the model must serialise to XML that parses again,
// with an integer in every "wsx-line".
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checking/Rule.h"
#include "checking/Validator.h"
#include "crawl/Issue.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "platform/XmlLayer.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A length byte, then up to that many bytes.
    std::string_view Text()
    {
        size_t length = Byte();
        if (length == 255)
            length = 255 * 16; // now and then a long one
        length = std::min(length, m_size - std::min(m_pos, m_size));
        std::string_view text(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return text;
    }
    int32_t Number()
    {
        auto value = static_cast<int32_t>(static_cast<uint32_t>(Byte()) << 24 | static_cast<uint32_t>(Byte()) << 16 |
                                          static_cast<uint32_t>(Byte()) << 8 | Byte());
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A comment the caller made safe: XML comments may not hold "--" or end in "-".
std::string CommentText(std::string_view text)
{
    std::string safe;
    for (char c : text) {
        if (c == '-' && !safe.empty() && safe.back() == '-')
            safe += ' ';
        safe += c;
    }
    if (!safe.empty() && safe.back() == '-')
        safe += ' ';
    return safe;
}

bool IsInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    static CRule s_rule("FuzzRule");
    CIssue issue;
    while (!input.Empty()) {
        uint8_t op = input.Byte();
        switch (op % 9) {
        case 0: {
            uint8_t flags = input.Byte();
            std::string_view name = input.Text();
            int32_t line = input.Number();
            int32_t column = input.Number();
            std::string_view prefix = (flags & 1) != 0 ? "wsx-" : "";
            root.OpenElement(OutsideName{prefix, name}, line, column, flags % 4);
            break;
        }
        case 1:
            // A checker closes only what it opened: "doc" stays open.
            if (root.GetDepth() > 1)
                root.CloseElement();
            break;
        case 2: {
            std::string_view name = input.Text();
            root.SetAttribute(OutsideName{"", name}, input.Text());
            break;
        }
        case 3:
            root.AppendText(input.Text());
            break;
        case 4:
            root.AppendNode(CreateComment(root.GetModel(), CommentText(XmlSafeText(input.Text()))));
            break;
        case 5: {
            int32_t line = input.Number();
            root.SetElementPosition(root.GetCurrentNode(), line, input.Number());
            break;
        }
        case 6:
            root.FreezePositions((input.Byte() & 1) != 0);
            break;
        case 7: {
            // With the rule, or without one.
            issue.rule = (input.Byte() & 1) != 0 ? &s_rule : nullptr;
            int32_t line = input.Number();
            root.AddIssue(issue, line, input.Number());
            break;
        }
        default: {
            std::string_view name = input.Text();
            std::string_view bytes = input.Text();
            std::u16string wide(bytes.size() / 2, u'\0');
            for (size_t i = 0; i < wide.size(); ++i)
                wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) << 8 | static_cast<uint8_t>(bytes[2 * i + 1]));
            root.SetAttributeWide(OutsideName{"", name}, wide);
            break;
        }
        }
    }
    while (root.GetDepth() > 0)
        root.CloseElement();

    std::string text = Serialize(root.GetModel().Document());
    CXmlDoc again;
    try {
        again.LoadXML(text, XmlSourceKind::Own);
    } catch (CError* error) {
        CErrorHolder held(error);
        std::abort();
    }
    for (XmlNode line : again.SelectNodes("//@wsx-line"))
        if (!IsInteger(Value(line)))
            std::abort();
    return 0;
}
