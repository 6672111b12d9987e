// CThumbnail: an address made into a small picture in the fixed colours, rendered at 1024 x 768
// by the hidden renderer and shrunk once to the thumbnail size (60 x 44 unless set). The browser
// object keeps one from Init to exit for page thumbnails; a map style's preview makes its own.
//
// When there is a picture: a load that completed, or that reached "PageTimeout" (the picture
// shows whatever the page drew by then, white if nothing). A load that failed (not reached,
// reset, a rejected certificate, a download, the render process ended) or was stopped (run state
// 4 or 5 in any phase) gives none, at once. See CHtmlImage for the addresses taken, the time
// bound and the thread rule.
//
// The preview of a map style uses it so, on the user-interface thread:
//   CThumbnail preview;
//   preview.Create();              // the static out-of-memory error when the engine cannot make
//                                  // a renderer; with the null engine there is none and SnapUrl
//                                  // gives nothing
//   preview.SetSize(side, side);   // the preview is square
//   std::optional<Picture> picture = preview.SnapUrl(link.GetAbsoluteUrl());
//                                  // the local-file link (type 6) of the page SaveTempPreview
//                                  // wrote; an absolute path works as well
// and lets the object go (or calls Shutdown) before the engine ends (ShutdownBrowserEngine).
// Each renderer has its own profile: the preview never sees the crawl renderer's page or
// cookies, and both may live at once.
#pragma once

#include <optional>
#include <string_view>

#include "engines/pictures/Picture.h"
#include "engines/thumbnail/HtmlImage.h"

class CThumbnail {
public:
    static constexpr int kRenderWidth = 1024;
    static constexpr int kRenderHeight = 768;
    static constexpr int kThumbWidth = 60;
    static constexpr int kThumbHeight = 44;
    static constexpr int kThumbBits = 8;

    // Makes the renderer. With the null engine there is none and SnapUrl gives nothing; an engine
    // that fails to make one throws the static out-of-memory error.
    void Create();
    // The size of the following pictures. Each side from 1 to the render size (1024 x 768); with
    // any other size SnapUrl gives none and loads nothing.
    void SetSize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The picture of the address at the set size (Indexed217), or nothing; a CError on the way is
    // freed.
    std::optional<Picture> SnapUrl(std::string_view address);
    void Shutdown();
    bool IsCreated() const { return m_image.IsCreated(); }

private:
    bool HasValidSize() const;

    CHtmlImage m_image;
    int m_width = kThumbWidth;
    int m_height = kThumbHeight;
};
