// CImageMap: the base of the picture maps. Their output is one picture (PNG) and one HTML page
// in which the picture carries a client-side image map, so that clicking a drawn page opens it.
//
// Contract for the kinds (the tower maps derive from it):
// - Create() stays theirs: lay the map out, reporting every rectangle they will draw through
//   GrowExtent (after ResetExtent) until it returns false, then call Create(width, height) with
//   the extent's size (a kind that overrides Create() brings this one back with
//   "using CImageMap::Create;"), fill the print page list and Draw on GetCanvas(). The extent may start
//   left of or above 0: the kind shifts its drawing itself.
// - Draw(canvas) draws the whole map on any canvas: the picture's own, a preview, a printer
//   (PrintMap sets a mapping first, so Draw must not reset it). Text goes through
//   SelectMapFont (and DrawHaloText where it lies on colour).
// - Save(path, flags, depth): the base Save first, then with kSaveCompanions SavePicture, with
//   kSaveOutputPage OpenHtml, one AddLink (or AddMapPageLink, or WriteHtml of lines of their
//   own) per clickable part, CloseHtml. The page is written to a temporary file beside it and
//   replaces it only when CloseHtml succeeded; every failure is a CError, logged with the step's
//   name, and leaves the previous page and picture as they were.
// - GetSaveStepCount: the progress steps of one save (2 here: picture and page).
//
// The picture is drawn in 32 bits and mapped to the 217 fixed colours when written or
// previewed. Text on it is aliased: smoothed edges would map to stray table colours.
//
// Threads: a map is made and saved on one thread at a time (a save worker or the user-interface
// thread); a canvas on its picture works on any thread once a QGuiApplication exists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/pictures/Picture.h"
#include "foundation/TemplateFile.h"
#include "maps/SiteMap.h"
#include "platform/gfx/Canvas.h"

class CMapStyle;
class CPage;
class CPngWriteQueue;
class CReplacementFile;

// Limits of the drawn extent: each side, and the area.
inline constexpr int64_t kMaxImageMapSide = 10240;
inline constexpr int64_t kMaxImageMapPixels = 10485760;

// The extent rule of the picture maps, on a bare extent value: grows extent by rect within the
// limits above and returns false when a limit cut the rectangle. A side beyond 10240 is cut
// keeping the left or top edge; a union beyond 10,485,760 pixels leaves the extent as it was.
// An empty rectangle changes nothing.
bool GrowImageMapExtent(CanvasRect& extent, const CanvasRect& rect);

// The link rule of every area: whether an href (as written into the page) may be a live link.
// Only addresses beginning (in any ASCII case) with "http://", "https://" or "file:", or without
// a scheme (no ":" before the first "/", "?" or "#"), may; an area of any other address
// (javascript:, data:, vbscript: ...) is written without href.
bool IsLinkableAreaHref(std::string_view href);

// The areas' map name, as the picture's usemap refers to it.
inline constexpr std::string_view kImageMapName = "SiteMap";

class CImageMap : public CSiteMap {
public:
    ~CImageMap() override;

    using CSiteMap::Create;
    // A new white picture of width x height (a side below 1 counts as 1); any earlier one is
    // released first. The map font is the style's at 96 dpi, aliased. A size beyond the picture
    // limits, or no memory, throws the static out-of-memory error; every failure is logged
    // ("CImageMap::Create failed") and thrown on.
    void Create(int width, int height);
    // Drops the canvas and the picture; the picture rectangle stays, so a page written after it
    // still gives the picture's size.
    void ReleasePicture();
    // The canvas on the picture; null without one.
    Canvas* GetCanvas() const { return m_canvas.get(); }
    // The picture (Rgb32 while drawn); empty without one.
    const Picture& GetPicture() const { return m_picture; }
    // The map font (the style's at 96 dpi, aliased); the canvas default without a style.
    const FontDesc& GetMapFont() const { return m_font; }

    // Sets a canvas up for the map's text until the guard ends: transparent background, the map
    // font (with a style), the window-text colour. The guard's end restores the canvas's state.
    class FontSelection {
    public:
        explicit FontSelection(Canvas& canvas) : m_canvas(&canvas) {}
        ~FontSelection()
        {
            if (m_canvas != nullptr)
                m_canvas->Restore();
        }
        FontSelection(FontSelection&& other) noexcept : m_canvas(other.m_canvas) { other.m_canvas = nullptr; }
        FontSelection(const FontSelection&) = delete;
        FontSelection& operator=(const FontSelection&) = delete;
        FontSelection& operator=(FontSelection&&) = delete;

    private:
        Canvas* m_canvas;
    };
    [[nodiscard]] FontSelection SelectMapFont(Canvas& canvas) const;

    // The drawn extent: the union of every rectangle grown since the last reset, within the
    // limits above. Returns false (and sets the clipped flag) when a limit cut the rectangle:
    // a side beyond 10240 is cut keeping the left or top edge; a union beyond 10,485,760 pixels
    // leaves the extent as it was. An empty rectangle changes nothing. Every call widens the page
    // setup's picture extent to at least the extent's size.
    bool GrowExtent(const CanvasRect& rect);
    void ResetExtent() { m_extent = CanvasRect{}; }
    const CanvasRect& GetExtent() const { return m_extent; }

    // Writes the picture in the fixed colours as pagePath with ".png" (through a temporary file;
    // the old picture stays on failure). With kSaveTemporary the file is registered for removal at
    // exit unless it lies in the temporary folder. Logs "CImageMap::Save failed" and throws on.
    void SavePicture(const std::string& pagePath, uint32_t flags);
    // The same write handed to writes with the picture, which the map lets go at once (as
    // ReleasePicture); the file's failure comes from the queue.
    void SavePicture(const std::string& pagePath, uint32_t flags, CPngWriteQueue& writes);
    // The same write for a picture still to be drawn: draw makes it on a helper of writes (bytes:
    // what the drawing holds, as CPngWriteQueue::Submit takes it); the map holds no picture.
    void SavePicture(const std::string& pagePath, uint32_t flags, CPngWriteQueue& writes,
                     std::function<Picture()> draw, size_t bytes);
    // Drops the canvas and gives the picture away (empty without one); the picture rectangle
    // stays.
    Picture TakePicture();

    // Starts the page: the style's template (a regular file only: anything else, or a missing
    // file, is the template-not-found error 0xE0019; one without a map marker 0xE0018), a new
    // temporary file beside pagePath (a CWriteError naming the page when it cannot be made), the
    // template's head and the map's start tag. An output still open from a failed save is
    // discarded first. Logs "CImageMap::OpenHtml failed" and throws on.
    void OpenHtml(const std::string& pagePath, uint32_t flags);
    // Writes text into the open page (nothing without one); a failure is a CWriteError.
    void WriteHtml(std::string_view text);
    // The address an area of page links to: its address in the style's form, canonicalised and
    // escaped for an attribute once; none when the link rule (IsLinkableAreaHref) refuses it.
    std::optional<std::string> GetAreaHref(const CPage& page) const;
    // One area line for the page (nothing without an open page, a page or its own link):
    // rect's coordinates, GetAreaHref (no href when it gives none) and the escaped title. The
    // line is written whole. Logs "CImageMap::AddLink failed".
    void AddLink(const CPage* page, const CanvasRect& rect);
    // One area line for map page n (-1: the root map's own page): its file name as a relative
    // address, no alternative text.
    void AddMapPageLink(int32_t number, const CanvasRect& rect);
    // Ends the page (nothing without an open one): the picture's tag, the template's tail, then
    // flush, sync, close and rename over the page. Any failure is a CWriteError naming the page,
    // with the temporary file removed and the old page kept. Logs "CImageMap::CloseHtml failed".
    void CloseHtml();
    bool IsHtmlOpen() const { return m_stream != nullptr; }

    // The pages printed, one per printed page: the map's own start page, or the start page of a
    // sub-map printed in its place. Borrowed from the web; filled by the kinds.
    std::vector<CPage*>& PrintPages() { return m_printPages; }

    // Fills rect with the window colour and draws the picture into it in the fixed colours,
    // centred: 1:1 when the sizes are equal, else shrunk by a whole factor.
    void DrawPreview(Canvas& canvas, const CanvasRect& rect) override;
    // Prints entry page (from 1) of the print page list; nothing for another number. The start
    // page prints this map; any other a new map of the same kind made from it under this one.
    void PrintPage(int32_t page, Canvas& canvas, const CanvasRect& printable) override;
    // Draws map on the canvas scaled and placed by its page setup within printable; the canvas's
    // state is as before afterwards.
    static void PrintMap(Canvas& canvas, CImageMap& map, const CanvasRect& printable);

    bool HasPicture() const override { return true; }
    Rect32 GetPictureRect() const override;

    virtual int GetSaveStepCount() const { return 2; }
    // Draws the map on canvas; the base draws nothing.
    virtual void Draw(Canvas& /*canvas*/) {}

protected:
    explicit CImageMap(std::unique_ptr<CMapStyle> style);
    // For reading: the style comes with the record.
    CImageMap();

    // Closes and removes an open page output without a word: a save that failed half-way
    // leaves the previous page and no temporary file.
    void DiscardHtml() noexcept;
    // The picture rectangle of a picture drawn elsewhere (a side below 1 counts as 1); any
    // picture held is released.
    void SetPictureSize(int width, int height);

private:
    // The picture's file name for pagePath, written by write, then registered as a temporary
    // file by flags.
    void WritePicture(const std::string& pagePath, uint32_t flags,
                      const std::function<void(const std::string&)>& write);
    // The internal error of a picture write without a picture.
    void ThrowWithoutPicture() const;
    // The text measures for a new picture: the root map's latest for a sub-map; for the root its
    // new canvas's own, kept for its sub-maps.
    std::shared_ptr<CanvasTextMeasures> SharedTextMeasures();

    // The area line of an address (none: an inert area) and an already escaped alternative text.
    void WriteArea(const CanvasRect& rect, const std::optional<std::string>& href, std::string_view alt);
    // The CWriteError of the open page for errnoValue.
    [[noreturn]] void ThrowPageWriteError(int errnoValue, int line) const;

    Picture m_picture;
    std::unique_ptr<Canvas> m_canvas;
    std::shared_ptr<CanvasTextMeasures> m_textMeasures;
    FontDesc m_font;
    bool m_hasFont = false;
    CanvasRect m_pictureRect;
    CanvasRect m_extent;
    std::vector<CPage*> m_printPages;
    // The page being written: its template, its temporary file and the stream on it.
    CTemplateFile m_template;
    std::unique_ptr<CReplacementFile> m_output;
    FILE* m_stream = nullptr;
    std::string m_outputPage;
};
