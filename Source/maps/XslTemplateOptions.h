// The site XML options a report or map template asks for through its "wsxml-option"
// processing instructions.
#pragma once

#include <cstdint>

class CXmlDoc;

// The save flags named by every "wsxml-option" instruction of the loaded template, wherever it
// stands, ORed together: "saveXmlLinks" and "ExportLinks" 0x1000, "saveXmlMimeType" 0x4000,
// "saveXmlThumbs" 0x2000, "saveXmlAllPages" 0x8000, "saveXmlMetaData" 0x80000 (exact case; any
// other value adds nothing). 0 when the template has none or cannot be searched. Read it before
// the first transform.
uint32_t ReadXslTemplateOptions(const CXmlDoc& tpl);
