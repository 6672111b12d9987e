// CXmlMapStyle: the style of an XSL map, naming its template in the installed "XSL Templates"
// list by file name and by kind (100 + the index), with the values of the template's user
// parameters (CXmlMapParam). After a document is read the style is bound to this
// installation's list, so that it only ever names an installed template.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "maps/MapStyle.h"

class CXmlDoc;

// The number of a "wsui-param" pseudo-attribute: optional blanks, an optional sign, decimal
// digits; saturated to 32 bits; 0 without a digit ("12abc" 12, "abc" 0).
int32_t ParseParamNumber(std::string_view text);
// The maps templates folder followed by name when name is a plain file name (not empty, not "."
// or "..", no "/"); "" otherwise.
std::string GetMapTemplatePath(std::string_view name);

// One user parameter of a map template. Only name and value are stored; the rest is read from
// the template again. An unused slot has an empty name.
class CXmlMapParam : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CXmlMapParam").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CXmlMapParam").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CXmlMapParam").standalone;

    // Types.
    static constexpr int32_t kTypeEmpty = 0;
    static constexpr int32_t kTypeOther = 1;
    static constexpr int32_t kTypeCheckbox = 2;

    CXmlMapParam() = default;
    CXmlMapParam(const CXmlMapParam&) = default;
    CXmlMapParam& operator=(const CXmlMapParam&) = default;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CXmlMapParam>(); }

    // Name (text), then value.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    std::string label;
    std::string minLabel;
    std::string maxLabel;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t type = kTypeEmpty;
    std::string name; // the xsl:param name; data only, compared by value
    int32_t value = 0;
};

class CXmlMapStyle : public CMapStyle {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CXmlMapStyle").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CXmlMapStyle").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CXmlMapStyle").standalone;
    static constexpr size_t kParamCount = 10;

    // Kind 100 and the first installed template (or none); empty parameters. Defaults from the
    // global settings when they exist (see CMapStyle).
    CXmlMapStyle();
    explicit CXmlMapStyle(const CPrefs& prefs);
    CXmlMapStyle(const CXmlMapStyle& other) = default;

    // The registry's factory for reading documents.
    static std::unique_ptr<CPersistentObj> CreateObject();

    // After the base record: kind, template name and the ten parameters, each a reference
    // read into its slot (a 0 reference leaves the slot empty). Reading ends with the binding
    // to the global settings' "XSL Templates" (none without global settings).
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    // The style and its parameters.
    uint32_t CountObjects() const override { return 1 + kParamCount; }
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
    std::unique_ptr<CMapStyle> Clone() const override;
    int32_t GetKind() const override { return m_kind; }

    // The template's file name in the maps templates folder; "" when none is installed.
    const std::string& GetTemplateName() const { return m_templateName; }
    // Names the template of an installed list entry: kind 100 + its index.
    void SetTemplate(int32_t kind, std::string_view name);
    CXmlMapParam& GetParam(size_t index) { return m_params.at(index); }
    const CXmlMapParam& GetParam(size_t index) const { return m_params.at(index); }

    // The index 0-9 of the parameter named exactly name (bytes compared); -1 when none.
    int FindParam(std::string_view name) const;
    // FindParam, else the first parameter with an empty name takes the name; -1 when all ten
    // are named.
    int FindOrAddParam(std::string_view name);
    // Reads the "wsui-param" instructions among the top-level nodes of the template document into
    // the parameters: a known name keeps its value, a new one starts at "defaultValue"; labels,
    // bounds and type come from the instruction; the value is clamped to the bounds (minimum
    // first). With all ten slots named, a new parameter lands in slot 0 (whose name stays).
    // Parameters whose instruction went stay as they were; an instruction without a name is
    // skipped. The template is read from the document, not from a compiled stylesheet, which
    // has lost its instructions.
    void ReadTemplateParams(const CXmlDoc& tpl);
    // Loads the template (maps templates folder + the name, as a Template) and reads it.
    void ReadTemplateParams();

    // Points the style at an entry of templates: the entry of its name; else entry kind - 100
    // when that exists; else entry 0. With an empty list: kind 100 and no name, so a name from
    // a document never reaches the file system unless it is an installed template.
    void BindToTemplates(const std::vector<std::string>& templates);

private:
    int32_t m_kind = kXmlMapStyleKindBase;
    std::string m_templateName;
    // Read in place: the array never moves while a stream refers to its elements.
    std::array<CXmlMapParam, kParamCount> m_params;
};
