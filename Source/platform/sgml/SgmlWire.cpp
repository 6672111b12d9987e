// Encoding and decoding the requests and answers of the markup parser program.
#include "platform/sgml/SgmlWire.h"

#include <cstring>

#include "platform/sgml/SgmlStream.h"

namespace {

// The two kinds carry different magics, so a request body never decodes as an answer, nor an
// answer as a request.
constexpr char kRequestMagic[4] = {'Q', 'V', 'S', 'R'};
constexpr char kAnswerMagic[4] = {'Q', 'V', 'S', 'A'};

// A framed message: its length, then the magic and the fields that fill.
template <class Fill> std::string Frame(const char (&magic)[4], Fill fill)
{
    // The first four bytes hold a zero placeholder. Once the fields are in, they are replaced with
    // the length of everything after them, magic included: an empty fill gives length 4.
    std::string out;
    SgmlStreamWriter writer(out);
    writer.Number(0);
    out.append(magic, 4);
    fill(writer);
    uint32_t length = static_cast<uint32_t>(out.size() - 4);
    std::string prefix;
    SgmlStreamWriter(prefix).Number(length);
    out.replace(0, 4, prefix);
    return out;
}

// Strips the magic from the caller's view only on a match; on a mismatch the body is left as it
// was.
bool HasMagic(std::string_view& body, const char (&magic)[4])
{
    if (body.size() < 4 || std::memcmp(body.data(), magic, 4) != 0)
        return false;
    body.remove_prefix(4);
    return true;
}

bool IsSafePath(std::string_view path)
{
    // The view over "\0<>" has an explicit length of 3, so NUL is part of the set; as a C string
    // the literal would be empty.
    return !path.empty() && path.front() == '/' && path.find_first_of(std::string_view("\0<>", 3)) == std::string_view::npos;
}

bool IsWarningName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

} // namespace

// The field order here must match DecodeSgmlRequest step for step.
std::string EncodeSgmlRequest(const SgmlParseRequest& request)
{
    return Frame(kRequestMagic, [&](SgmlStreamWriter& out) {
        out.Byte(static_cast<uint8_t>(request.mode));
        out.Byte(request.keepDtd ? 1 : 0);
        out.Number(request.timeLimitMs);
        out.Number(request.streamCap);
        out.Text(request.catalogue);
        out.Text(request.copy);
        out.Number(static_cast<uint32_t>(request.warnings.size()));
        for (const std::string& warning : request.warnings)
            out.Text(warning);
        // The page is bytes as they came, like a stream.
        out.Number(static_cast<uint32_t>(request.text.size()));
        // The page goes in as a length and raw bytes so that the decoder can take it with Bytes,
        // which does not run the UTF-8 and XML check that Text runs.
        out.Buffer().append(request.text);
    });
}

bool DecodeSgmlRequest(std::string_view body, SgmlParseRequest& request)
{
    if (!HasMagic(body, kRequestMagic))
        return false;
    // The reader's failure sticks and later fields read as 0 or empty, so most checks are gathered
    // after all fields are read. On false, the request may already hold some decoded fields.
    SgmlFieldReader in(body);
    uint8_t mode = in.Byte();
    uint8_t keep = in.Byte();
    request.timeLimitMs = in.Number();
    request.streamCap = in.Number();
    request.catalogue = in.Text();
    request.copy = in.Text();
    uint32_t count = in.Number();
    request.warnings.clear();
    // A failed reader yields empty texts, which IsWarningName rejects, so a huge count on a
    // cut-short body ends at once.
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        std::string_view warning = in.Text();
        if (!IsWarningName(warning))
            return false;
        request.warnings.emplace_back(warning);
    }
    uint32_t textSize = in.Number();
    // Checked before Bytes, so an oversized page is refused even when the body holds all of it.
    if (textSize > kHtml5PageMaxSize)
        return false;
    request.text = in.Bytes(textSize);
    // Trailing bytes, a mode above Html5, a keep byte other than 0 or 1, and a zero time limit or
    // cap all reject the body.
    if (!in.Ok() || !in.AtEnd() || mode > static_cast<uint8_t>(SgmlParseMode::Html5) || keep > 1 ||
        request.timeLimitMs == 0 || request.streamCap == 0)
        return false;
    request.mode = static_cast<SgmlParseMode>(mode);
    request.keepDtd = keep == 1;
    // Html5 must carry no paths or warnings; Sgml and Xml must carry no page text and two absolute
    // paths.
    if (request.mode == SgmlParseMode::Html5)
        return request.catalogue.empty() && request.copy.empty() && request.warnings.empty();
    return request.text.empty() && IsSafePath(request.catalogue) && IsSafePath(request.copy);
}

std::string EncodeSgmlAnswer(const SgmlParseAnswer& answer)
{
    // The field order here must match DecodeSgmlAnswer.
    return Frame(kAnswerMagic, [&](SgmlStreamWriter& out) {
        out.Byte(static_cast<uint8_t>(answer.outcome));
        // A status of -1 goes out as 0xFFFFFFFF, and DecodeSgmlAnswer's cast back to int yields -1
        // again.
        out.Number(static_cast<uint32_t>(answer.exitStatus));
        out.Number(static_cast<uint32_t>(answer.signal));
        out.Byte(answer.keptDtd ? 1 : 0);
        out.Number(answer.startMicros);
        out.Number(answer.wallMicros);
        out.Number(answer.peakKiB);
        out.Number(answer.cpuMicros);
        out.Number(answer.keptKiB);
        out.Text(answer.detail);
        // The stream is bytes, not text: its length and then the bytes as they came.
        out.Number(static_cast<uint32_t>(answer.stream.size()));
        out.Buffer().append(answer.stream);
    });
}

bool DecodeSgmlAnswer(std::string_view body, SgmlParseAnswer& answer)
{
    if (!HasMagic(body, kAnswerMagic))
        return false;
    SgmlFieldReader in(body);
    uint8_t outcome = in.Byte();
    answer.exitStatus = static_cast<int>(in.Number());
    answer.signal = static_cast<int>(in.Number());
    uint8_t kept = in.Byte();
    answer.startMicros = in.Number();
    answer.wallMicros = in.Number();
    answer.peakKiB = in.Number();
    answer.cpuMicros = in.Number();
    answer.keptKiB = in.Number();
    answer.detail = in.Text();
    // The length is read first. If it exceeds what is left, the reader fails and the check below
    // rejects the body.
    std::string_view stream = in.Bytes(in.Number());
    // Outcomes run only up to NotRun, so Stopped (5) is refused on the wire.
    if (!in.Ok() || !in.AtEnd() || outcome > static_cast<uint8_t>(SgmlParseOutcome::NotRun) || kept > 1)
        return false;
    answer.outcome = static_cast<SgmlParseOutcome>(outcome);
    answer.keptDtd = kept == 1;
    // Copied out, because the view points into the body.
    answer.stream.assign(stream);
    return true;
}
