// CXmlMap: the XSL map, a map kind whose page is a template of the maps templates folder applied
// to the site XML (style kind 100 + the template's index, CXmlMapStyle). It also holds the site
// XML writer's steps (WritePage and its companions, in SiteXml.cpp), which every map, report and
// export shares.
//
// Templates are files users add: each is loaded as XmlSourceKind::Template, so its transform
// reads only inside its folder, writes nothing and runs under budgets; a failure is a clear
// error and the previous page stays whole until a transform succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "maps/SiteMap.h"

class CMapPrintRenderer;
class CXmlMapStyle;
class CXmlOutput;

class CXmlMap : public CSiteMap {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CXmlMap").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CXmlMap").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CXmlMap").standalone;

    explicit CXmlMap(std::unique_ptr<CXmlMapStyle> style);
    // For reading: the style comes with the record.
    CXmlMap();
    ~CXmlMap() override;
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CXmlMap>(); }

    // The map's record, then the reserved integer (kept as read; 0 in a new map).
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    // The base's checks, and the style is an XSL map style.
    bool IsValid() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    // Reads the template's user parameters into the style; a CError is logged and passed on.
    void Create() override;
    // The base save; with kSaveOutputPage the site XML beside the page (".xml") with the
    // template's options, then the page by the template with the style's parameter values. With
    // kSaveOutputPage a missing or unsafe template name is the template-not-found error, before
    // anything is written; every error reaches the caller and the previous page stays whole.
    void Save(const std::string& path, uint32_t flags, int depth) override;
    // The preview page rendered into a square centred in the rectangle; "Cannot preview this
    // style" when the template fails; white only without a renderer.
    void DrawPreview(Canvas& canvas, const CanvasRect& rect) override;
    // The main site's first page and its tree transformed by the template (a page root, not a
    // sitemap root). Without a first page the load's parse error.
    bool GetHtmlText(std::string& text) override;
    bool HasHtmlText() const override { return true; }
    bool HasThumbnails() const override { return true; }
    // The page is a template's output, not the program's own markup.
    bool WritesOwnMarkup() const override { return false; }
    // The map page printed in tiles by a hidden renderer.
    void BeginPrinting(PrintInfo& info, Canvas& canvas) override;
    void PreparePrintPages(PrintInfo& info, Canvas& canvas, const CanvasRect& printable) override;
    void PrintPage(int32_t page, Canvas& canvas, const CanvasRect& printable) override;
    void EndPrinting(PrintInfo& info, Canvas& canvas) override;

    // The maps templates folder followed by the style's template name when that is a plain
    // file name; "" otherwise (and without an XSL style).
    virtual std::string GetTemplatePath() const;
    CXmlMapStyle* GetXmlStyle() const;
    int32_t GetReserved() const { return m_reserved; }

    // The site XML writer's steps. CSiteMap::SaveXml runs them in order; WritePage also renders
    // a page tree alone into any output.
    //
    // Opens the output on path and writes the head. A failure to create the file is a
    // CWriteError with the path; a failure while writing the head is logged, the output is
    // closed and the error passed on.
    static std::unique_ptr<CXmlOutput> OpenXml(const std::string& path, uint32_t flags);
    // The statistics records of the rule base and the benchmark history of the check.
    static void WriteStats(CXmlOutput& out);
    // The classes with their categories, and the listed rules.
    static void WriteRules(CXmlOutput& out, uint32_t flags);
    // The page and, below it, the shown pages of its map-tree node. Nothing without an output or
    // an own link of the page, or when the options cut the page. parent is the page written
    // around this one (null for the first).
    static void WritePage(const CSiteMap& map, CXmlOutput* out, const CPage* page, const CPage* parent,
                          uint32_t flags, int depth);
    // Writes the end, flushes and closes; a failure is logged and passed on.
    static void CloseXml(std::unique_ptr<CXmlOutput> out);

private:
    int32_t m_reserved = 0;
    std::unique_ptr<CMapPrintRenderer> m_printRenderer;
};
