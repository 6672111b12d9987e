// CThumbnail: an address made into a 60 x 44 thumbnail in the fixed colours, rendered at
// 1024 x 768 by the hidden renderer. The browser object keeps one from Init to exit.
#pragma once

#include <optional>
#include <string_view>

#include "maps/pictures/Picture.h"
#include "maps/thumbnail/HtmlImage.h"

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
    // The thumbnail of the address (Indexed217), or nothing; a CError on the way is freed.
    std::optional<Picture> SnapUrl(std::string_view address);
    void Shutdown();
    bool IsCreated() const { return m_image.IsCreated(); }

private:
    CHtmlImage m_image;
};
