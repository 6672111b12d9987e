// CHtmlImage: the hidden renderer of thumbnails and printed maps. It loads an address at a size
// in the browser engine's renderer (scripts off, images on, no dialogs) and captures it onto a
// white canvas a little larger than the load size, which Snap shrinks to the size asked for.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "maps/pictures/Picture.h"
#include "platform/browser/BrowserEngine.h"

class CHtmlImage {
public:
    CHtmlImage();
    ~CHtmlImage();
    CHtmlImage(const CHtmlImage&) = delete;
    CHtmlImage& operator=(const CHtmlImage&) = delete;

    // Makes the engine's renderer with the program's user agent when the "UserAgent" setting is
    // not 0. False when the engine has none (the null engine).
    bool Create();
    bool IsCreated() const { return m_renderer != nullptr; }
    // Loads the address at that size, waiting at most "PageTimeout". False when nothing was
    // loaded (no renderer, a stop, or the page went away).
    bool Load(std::string_view address, int width, int height);
    // The loaded page on a white canvas of the capture size, shrunk to width x height (Rgb32).
    // Nothing without a renderer or after a stop; no memory throws the static error.
    std::optional<Picture> Snap(int width, int height);
    void Destroy();

    // The load size rounded down to a multiple of 8, plus 8.
    int CaptureWidth() const { return m_captureWidth; }
    int CaptureHeight() const { return m_captureHeight; }
    // The renderer for scrolling, appending and measuring (map printing); null when not created.
    IBrowserRenderer* Renderer() const { return m_renderer.get(); }

    static int CaptureSide(int side) { return side / 8 * 8 + 8; }

private:
    std::unique_ptr<IBrowserRenderer> m_renderer;
    int m_captureWidth = 0;
    int m_captureHeight = 0;
};
