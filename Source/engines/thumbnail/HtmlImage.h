// CHtmlImage: the hidden renderer of thumbnails and printed maps. It loads an address at a size
// in the browser engine's renderer (scripts off, images on, muted, no dialogs, no history, no
// error pages) and captures it onto a white canvas a little larger than the load size, which
// Snap shrinks to the size asked for.
//
// Time: one Load and Snap last at most MaxSnapMs("PageTimeout"): the empty document each load
// starts from (1 s), the page's time limit, one query of the document's ready state (1 s) and
// the settle wait before the grab (2 s). A stop or exit (run state 4 or 5) ends every phase at
// once, without a picture.
//
// Threads: the engine lives on the user-interface thread. The renderer belongs to the thread
// that made it; Load and Snap on any other thread do nothing (Failed, no picture).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engines/pictures/Picture.h"
#include "platform/browser/BrowserEngine.h"

class CHtmlImage {
public:
    CHtmlImage();
    ~CHtmlImage();
    CHtmlImage(const CHtmlImage&) = delete;
    CHtmlImage& operator=(const CHtmlImage&) = delete;

    // Makes the engine's renderer on this thread with the agent of the "UserAgent" setting.
    // False when the engine has none (the null engine).
    bool Create();
    bool IsCreated() const { return m_renderer != nullptr; }
    // This is the thread that made the renderer.
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    // Loads the address at that size, waiting at most "PageTimeout"; how the load ended (Failed
    // without a renderer). The addresses taken (see RendererAddress): http and https addresses of
    // the model, file addresses, absolute local paths; any other gives Failed and one log line,
    // and loads nothing. The "UserAgent" setting is read at every load, so a change applies to
    // the next one.
    BrowserLoadOutcome Load(std::string_view address, int width, int height);
    // The loaded page on a white canvas of the capture size, shrunk to width x height (Rgb32).
    // Nothing without a renderer, after a load that was not Complete or TimedOut, or after a stop;
    // no memory throws the static error.
    std::optional<Picture> Snap(int width, int height);
    void Destroy();

    // The load size rounded down to a multiple of 8, plus 8.
    int CaptureWidth() const { return m_captureWidth; }
    int CaptureHeight() const { return m_captureHeight; }
    // The renderer for scrolling, appending and measuring (map printing); null when not created.
    IBrowserRenderer* Renderer() const { return m_renderer.get(); }

    static int CaptureSide(int side) { return side / 8 * 8 + 8; }
    // The longest a Load and Snap take with that page time limit, in milliseconds.
    static constexpr int MaxSnapMs(int pageTimeoutMs)
    {
        return kRendererBlankMs + pageTimeoutMs + kRendererReadyQueryMs + kRendererSettleMs;
    }
    // What the renderer is given for an address: the wire form (EncodeForWire) of an http, https
    // or file address, so that the server sees the request target the fetcher sent; an absolute
    // local path as its file address (CreateFileUrl) in that form. Nothing for an empty text, any
    // other scheme (javascript:, data:, about:, view-source:, the engine's own) or an address
    // without a wire form.
    static std::optional<std::string> RendererAddress(std::string_view address);

private:
    std::unique_ptr<IBrowserRenderer> m_renderer;
    std::thread::id m_owner;
    int m_captureWidth = 0;
    int m_captureHeight = 0;
};
