// The reader order of each picture MIME type, and the picture checker's facts of a file.
#include "checking/images/PictureFactReaders.h"

#include "foundation/Error.h"
#include "engines/pictures/PictureLoad.h"

namespace {

// Each order tries the MIME type's own reader first, then the other two, so a mislabelled file
// still yields facts.
constexpr PictureReaderOrder kGifOrder{"GIF", {ReadGifFacts, ReadJpegFacts, ReadPngFacts}};
constexpr PictureReaderOrder kPngOrder{"PNG", {ReadPngFacts, ReadJpegFacts, ReadGifFacts}};
constexpr PictureReaderOrder kJpegOrder{"JPEG", {ReadJpegFacts, ReadGifFacts, ReadPngFacts}};

struct MimeOrder {
    std::string_view mimeType;
    const PictureReaderOrder* order;
};

// Looked up by exact, case-sensitive comparison, first match wins.
constexpr MimeOrder kMimeOrders[] = {
    {"image/gif", &kGifOrder},    {"image/png", &kPngOrder},   {"image/x-png", &kPngOrder},
    {"image/jpeg", &kJpegOrder},  {"image/pjpeg", &kJpegOrder}, {"image/jpe", &kJpegOrder},
    {"image/jpg", &kJpegOrder},
};

// The picture core's loader, for the picture types without readers of their own.
void ProbeWithPictureCore(const std::string& path, ImageFacts& facts)
{
    try {
        // ProbePictureFile throws before any assignment below, so a failed probe leaves the facts
        // unchanged.
        const PictureProbe probe = ProbePictureFile(path);
        facts.width = probe.width;
        facts.height = probe.height;
        facts.bitDepth = probe.gif || probe.palette ? 8 : 24;
        facts.transparent = probe.transparent ? 1 : 0;
    } catch (CError* error) {
        DeleteError(error); // a picture the loader cannot load keeps all facts at zero
    }
}

} // namespace

const PictureReaderOrder* FindPictureReaderOrder(std::string_view mimeType)
{
    for (const MimeOrder& entry : kMimeOrders)
        if (entry.mimeType == mimeType)
            return entry.order;
    return nullptr;
}

void RunPictureFactReaders(const PictureReaderOrder& order, const std::function<CFileHandle()>& open,
                           ImageFacts& facts)
{
    for (PictureFactReader reader : order.readers) {
        // Each reader opens its own stream and so starts at the first byte, whatever an earlier
        // reader consumed. The first success returns; when all fail, facts keep what the failed
        // readers left.
        CFileHandle file = open();
        if (file && reader(file.get(), facts))
            return;
    }
}

void ReadImageFacts(const std::string& path, std::string_view mimeType, ImageFacts& facts)
{
    if (const PictureReaderOrder* order = FindPictureReaderOrder(mimeType)) {
        // Set before any reader runs, so it stays even when every reader fails.
        facts.expectedType = order->expectedType;
        RunPictureFactReaders(
            *order,
            [&path] {
                // A file that cannot be opened yields a null handle, which the runner counts as
                // that reader failing.
                CFileHandle file;
                file.fopen(path, "rb");
                return file;
            },
            facts);
    } else if (mimeType.starts_with("image/")) {
        ProbeWithPictureCore(path, facts);
    }
}
