// Fuzz target: the address library never crashes, its model form is bounded, cracks and is
// idempotent, and its wire form is printable ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpDate.h"
#include "platform/Url.h"

namespace {

// Any broken invariant aborts, which the fuzzer records as a crash of this input.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// An empty optional means the input was rejected and passes unchecked. A result must fit
// kMaxUrlLength, come back unchanged from CanonicalizeUrl in the same mode, and crack. A Decode
// result is also re-canonicalized in Encode mode and checked again; that call passes Encode, so
// the recursion is one level deep.
void CheckCanonical(const std::optional<std::string>& url, UrlMode mode)
{
    if (!url)
        return;
    Require(url->size() <= kMaxUrlLength);
    Require(CanonicalizeUrl(*url, mode) == url);
    Require(CrackUrl(*url, false).has_value());
    if (mode == UrlMode::Decode)
        CheckCanonical(CanonicalizeUrl(*url, UrlMode::Encode), UrlMode::Encode);
}

void CheckWire(std::string_view url)
{
    // A refused wire form is skipped; an accepted one may hold only the bytes 0x21 to 0x7E, so no
    // space, control byte or non-ASCII byte.
    if (std::optional<std::string> wire = EncodeForWire(url))
        for (char c : *wire)
            Require(c > 0x20 && c < 0x7F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (UrlMode mode : {UrlMode::Decode, UrlMode::Encode}) {
        std::optional<std::string> canonical = CanonicalizeUrl(text, mode);
        CheckCanonical(canonical, mode);
        if (canonical)
            CheckWire(*canonical);
        // The same input as a reference against a fixed absolute base with port, query and
        // fragment, in each mode.
        CheckCanonical(CombineUrl("http://www.qtest.localhost:8080/dir/page.html?q#f", text, mode), mode);
    }
    // A line break splits the input into base and reference.
    if (size_t split = text.find('\n'); split != std::string_view::npos)
        CheckCanonical(CombineUrl(text.substr(0, split), text.substr(split + 1), UrlMode::Decode), UrlMode::Decode);

    // These results are not checked; the calls need only return for any bytes.
    CrackUrl(text, false);
    CrackUrl(text, true);
    CheckWire(text);
    if (std::optional<std::string> path = FileUrlToPath(text))
        Require(path->find('\0') == std::string::npos);
    RootUrl(text);
    ParseHttpDate(text);
    return 0;
}
