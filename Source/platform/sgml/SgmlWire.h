// What the checking side and the markup parser program say to each other over the program's
// standard input and output: one request per parse, one answer holding the parse's stream.
// Each message is a 32-bit little-endian length followed by that many bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint32_t kSgmlDefaultTimeLimitMs = 20000;       // wall time of one parse
inline constexpr uint32_t kSgmlDefaultStreamCap = 64u << 20;     // bytes of one parse's stream
inline constexpr uint32_t kSgmlRequestMaxSize = 1u << 16;         // a request beyond its page text
inline constexpr uint32_t kHtml5PageMaxSize = 64u << 20;         // bytes of a page sent for an HTML5 parse
inline constexpr uint32_t kSgmlAnswerOverhead = 1u << 16;        // an answer beyond its stream

// Sgml and Xml: OpenSP against the page's document type definition, one process per page (the
// program as started without arguments). Html5: the HTML5 tree builder, inside the serving
// process itself (the program started with --html5), for pages that name no definition.
enum class SgmlParseMode : uint8_t { Sgml = 0, Xml = 1, Html5 = 2 };

struct SgmlParseRequest {
    SgmlParseMode mode = SgmlParseMode::Sgml;
    // Sgml and Xml: absolute paths. The catalogue's folder and the copy's folder are the only
    // folders the parse may read from; the copy (UTF-8) should be alone in its folder. Html5:
    // both empty.
    std::string catalogue;
    std::string copy;
    // Html5: the page itself, UTF-8, at most kHtml5PageMaxSize bytes; empty for the others.
    std::string text;
    // Warnings to enable besides "xml", which XML mode always enables (e.g. "no-valid").
    std::vector<std::string> warnings;
    uint32_t timeLimitMs = kSgmlDefaultTimeLimitMs;
    uint32_t streamCap = kSgmlDefaultStreamCap;
    // Parse from a kept document type definition when the page's prolog allows it.
    bool keepDtd = true;
};

enum class SgmlParseOutcome : uint8_t {
    Completed = 0, // the parse process ended normally; its stream says whether it ran to its end
    TimeLimit = 1, // killed at the time limit
    StreamCap = 2, // killed when its stream reached the cap
    Failed = 3,    // it crashed or ended with an error while it parsed; see detail
    // The parse never started: the program could not be started or reached, or it refused the
    // request (its sandbox is not in place, the request was malformed, it could not make the
    // parse process). Nothing about the page is known.
    NotRun = 4,
    // The client ended the parse (and its program) because its caller stopped; never on the wire.
    Stopped = 5,
};

struct SgmlParseAnswer {
    SgmlParseOutcome outcome = SgmlParseOutcome::Failed;
    int exitStatus = -1; // the parse process's exit status, -1 when it did not exit
    int signal = 0;      // the signal that ended it, 0 when none did
    bool keptDtd = false; // the parse went on from a kept document type definition
    uint32_t startMicros = 0; // from the request to the parse process running
    uint32_t wallMicros = 0;  // from the request to the parse process reaped
    uint32_t peakKiB = 0;     // peak memory of the parse process
    uint32_t cpuMicros = 0;   // CPU time of the parse process
    uint32_t keptKiB = 0;     // memory of the processes that keep document type definitions
    std::string detail;       // why it failed, for the log
    std::string stream;       // the event stream, cut at the cap
};

std::string EncodeSgmlRequest(const SgmlParseRequest& request);
// False when the body is malformed or a field is out of bounds: in Sgml and Xml mode a path
// that is not absolute or holds NUL, "<" or ">", a warning name other than lower-case letters,
// digits and "-", or a page text; in Html5 mode a path, a warning or a text beyond
// kHtml5PageMaxSize.
bool DecodeSgmlRequest(std::string_view body, SgmlParseRequest& request);

std::string EncodeSgmlAnswer(const SgmlParseAnswer& answer);
bool DecodeSgmlAnswer(std::string_view body, SgmlParseAnswer& answer);
