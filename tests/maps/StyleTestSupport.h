// Map styles in tests: sectioned hex listings of records, records with hand-made bodies, the
// body of a document entry, and every field of a style as one text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "maps/ErrMapStyle.h"
#include "maps/SimMapStyle.h"
#include "maps/XmlMapStyle.h"
#include "support/ObjStreamDocs.h"

namespace style_test {

// The sections of a listing in tests/data/maps/styles: a line "@name ..." starts section name.
inline std::map<std::string, std::string> ReadListingSections(const std::string& fileName)
{
    std::string path = std::string(QV_TEST_DATA_DIR) + "/maps/styles/" + fileName;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::string, std::string> texts;
    std::string current;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with('@')) {
            current = line.substr(1, line.find_first_of(" \t") - 1);
            texts[current];
        } else if (!current.empty()) {
            texts[current] += line + "\n";
        }
    }
    std::map<std::string, std::string> sections;
    for (const auto& [name, text] : texts) {
        std::istringstream listing(text);
        sections[name] = objstream_test::ParseHexText(listing);
    }
    return sections;
}

// A record under a registered tag and version whose body is given bytes, followed by
// references to the objects given.
inline objstream_test::RawRecord BodyRecord(uint32_t tag, uint16_t version, std::string body,
                                            std::vector<const CPersistentObj*> references = {}, bool standalone = true)
{
    return objstream_test::RawRecord(
        tag, version,
        [body = std::move(body), references = std::move(references)](CObjOStream& os) {
            os.WriteBytes(body.data(), body.size());
            for (const CPersistentObj* object : references)
                os.WriteObject(object);
        },
        standalone);
}

// A parameter record with a hand-made body.
inline objstream_test::RawRecord RawParam(std::string body)
{
    return BodyRecord(CXmlMapParam::kClassTag, 1, std::move(body), {}, false);
}

// The body of entry id of a document (the root is entry 1).
inline std::string BodyOf(const std::string& document, uint32_t id)
{
    using namespace objstream_test;
    uint32_t offset = GetUInt32(document, TocFieldAt(document, id, kFieldOffset));
    uint32_t size = GetUInt32(document, TocFieldAt(document, id, kFieldSize));
    return document.substr(offset, size);
}

// Every field of a style, kind and tag included, as one text.
inline std::string Describe(const CMapStyle& style)
{
    std::ostringstream out;
    out << "kind " << style.GetKind() << " tag " << TagToString(style.GetClassTag()) << " title "
        << style.GetTitleStyle() << " url " << style.GetUrlStyle() << " new " << style.GetShowWhatsNew() << " errors "
        << style.GetShowErrors() << " font '" << style.GetFontName() << "' " << style.GetFontPointSize() << " "
        << style.GetFontStyle() << " template '" << style.GetTemplatePathSetting() << "' default '"
        << style.GetDefaultTemplatePath() << "'";
    if (const auto* sim = dynamic_cast<const CSimMapStyle*>(&style)) {
        out << " scheme " << sim->GetColorScheme() << " spacing " << sim->GetSpacing() << " drop "
            << sim->GetDropHeight() << " " << sim->GetDropSize() << " depth " << sim->GetDepth() << " colours";
        for (uint32_t colour : sim->GetDepthColours())
            out << " " << std::hex << colour << std::dec;
    }
    if (const auto* xml = dynamic_cast<const CXmlMapStyle*>(&style)) {
        out << " name '" << xml->GetTemplateName() << "'";
        for (size_t n = 0; n < CXmlMapStyle::kParamCount; ++n) {
            const CXmlMapParam& p = xml->GetParam(n);
            out << " [" << p.label << "|" << p.minLabel << "|" << p.maxLabel << "|" << p.minimum << "|" << p.maximum
                << "|" << p.type << "|" << p.name << "|" << p.value << "]";
        }
    }
    return out.str();
}

} // namespace style_test
