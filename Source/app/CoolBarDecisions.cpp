// The cool bar's decisions.
#include "app/CoolBarDecisions.h"

#include <QString>

#include <cmath>

#include "foundation/RunState.h"
#include "platform/AsciiCase.h"

namespace {

// The address box lists at most this many entries.
constexpr size_t kAddressBoxEntries = 10;

template <typename Transform>
QImage MapPixels(const QImage& image, Transform transform)
{
    // The copy in straight ARGB32 lets each channel be read and written directly; the source image
    // is left unchanged.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = transform(line[x]);
    }
    return result;
}

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Only ASCII control bytes match; bytes of UTF-8 sequences (0x80 and up) are kept.
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

uint8_t DisabledGrey(uint8_t red, uint8_t green, uint8_t blue)
{
    // White gives 1000 × 255 = 255,000, so sqrt(1) keeps 255; mid grey 128 gives 128,000, so
    // trunc(255 × sqrt(0.50196)) = 180.
    const uint32_t thousandths = 587u * green + 299u * red + 114u * blue; // at most 255,000
    return static_cast<uint8_t>(std::trunc(255.0 * std::sqrt(thousandths / 255000.0)));
}

uint8_t HotChannel(uint8_t channel)
{
    // 0 and 255 stay fixed; 128 becomes trunc(255 × 0.50196^1.4) = 97, so the hot picture is
    // darker.
    return static_cast<uint8_t>(std::trunc(255.0 * std::pow(channel / 255.0, 1.4)));
}

QImage MakeDisabled(const QImage& image)
{
    return MapPixels(image, [](QRgb pixel) {
        const uint8_t grey = DisabledGrey(qRed(pixel), qGreen(pixel), qBlue(pixel));
        return qRgba(grey, grey, grey, qAlpha(pixel));
    });
}

QImage MakeHot(const QImage& image)
{
    return MapPixels(image, [](QRgb pixel) {
        return qRgba(HotChannel(qRed(pixel)), HotChannel(qGreen(pixel)), HotChannel(qBlue(pixel)), qAlpha(pixel));
    });
}

bool IconAnimates(int runState)
{
    return runState == kRunIdle || runState == kRunChecking || runState == kRunModal;
}

int NextIconFrame(int runState, bool hasView, bool busy, int frame)
{
    // Frames run 1 to 14 and wrap back to 0; without a view the icon always rests at 0.
    if (hasView && (runState != kRunIdle || busy))
        return (frame + 1) % kStatusIconFrames;
    return 0;
}

int IconTickInterval(int frame)
{
    // Frames 7 to 14 wait 100 ms, frames 0 to 6 wait 140 ms.
    return frame > 6 ? 100 : 140;
}

std::optional<std::string> TypedAddress(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    // Controls are removed before the scheme test, so "java\tscript:x" also becomes "javascript:x"
    // and is refused.
    for (char c : text)
        if (!IsControl(c))
            kept.push_back(c);
    const size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    // find_last_not_of must succeed here, because a non-blank was found above.
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    for (std::string_view scheme : {"javascript:", "jscript:", "vbscript:"})
        if (StartsWithNoCase(kept, scheme))
            return std::nullopt;
    return kept;
}

std::vector<std::string> AddressBoxEntries(const std::vector<std::string>& recent)
{
    std::vector<std::string> entries;
    for (const std::string& entry : recent) {
        if (entry.empty())
            continue;
        // The length is counted in QString (UTF-16) units of the UTF-8 entry, not in bytes.
        QString text = QString::fromStdString(entry);
        if (text.size() > kAddressMaxLength)
            text.truncate(kAddressMaxLength);
        entries.push_back(text.toStdString());
        // Skipped empty entries do not count toward the 10.
        if (entries.size() == kAddressBoxEntries)
            break;
    }
    return entries;
}
