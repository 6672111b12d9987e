// The pictures of page statuses and document types, and the images report pages link to.
// They belong to the process, not to one web object: a web read from a document is a second
// object for a while, and both show the same pictures.
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "crawl/Web.h"
#include "engines/pictures/BitmapResource.h"
#include "engines/pictures/GifFile.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"

namespace {

// Status pictures by slot: unvisited or unknown, not found, time-out, HTML error,
// authorisation, HTTP error, OK.
constexpr uint32_t kFirstStatusPicture = 50020;
// Each picture's slot is its id minus kFirstStatusPicture: unknown is slot 0 and OK is slot 6,
// within kStatusPictureCount.
constexpr uint32_t kStatusUnknown = 50020;
constexpr uint32_t kStatusNotFound = 50021;
constexpr uint32_t kStatusTimeOut = 50022;
constexpr uint32_t kStatusHtmlError = 50023;
constexpr uint32_t kStatusAuthorisation = 50024;
constexpr uint32_t kStatusHttpError = 50025;
constexpr uint32_t kStatusOk = 50026;
constexpr uint32_t kShowPicture = 50031;
constexpr uint32_t kHidePicture = 50032;
// WriteReportImages writes errIcon0.gif through errIcon9.gif, one file for each icon number below
// this count.
constexpr int kStatusIconCount = 10;
constexpr PictureSize kReportButtonSize{10, 10};

// Document types that have a picture of their own, with its resource, in the order the look-up
// tries them.
constexpr std::pair<std::string_view, uint32_t> kDocumentPictures[] = {
    {"application/msword", 50066},
    {"application/pdf", 50027},
    {"application/vnd.ms-excel", 50067},
    {"application/vnd.ms-powerpoint", 50068},
};

// status is indexed by slot. documents is keyed by MIME type with a transparent comparator, so
// string_view keys find entries without a copy.
struct WebPictures {
    std::array<std::unique_ptr<Dib8>, kStatusPictureCount> status;
    std::map<std::string, std::unique_ptr<Dib8>, std::less<>> documents;
};

// A function-local static, made on first use and shared by every web object.
WebPictures& Pictures()
{
    static WebPictures s_pictures;
    return s_pictures;
}

// A bitmap resource converted to 8 bits at size; CResourceError when it cannot be had.
Picture LoadConverted(uint32_t id, PictureSize size)
{
    std::optional<Picture> converted = ConvertBitmap(LoadBitmapResource(id), 8, size);
    if (!converted)
        throw new CResourceError(QV_SOURCE_FILE, __LINE__);
    return std::move(*converted);
}

// Icons 0, 1 and 5 share the OK picture. Any icon not listed, such as 2, 4 or an out-of-range
// number, gets the HTTP error picture.
uint32_t StatusPictureOfIcon(int icon)
{
    switch (icon) {
    case 0:
    case 1:
    case 5:
        return kStatusOk;
    case 3:
        return kStatusHtmlError;
    case 6:
        return kStatusNotFound;
    case 7:
        return kStatusTimeOut;
    case 8:
        return kStatusAuthorisation;
    case 9:
        return kStatusUnknown;
    default:
        return kStatusHttpError;
    }
}

void WriteGifUnlessPresent(const std::string& path, const Picture& picture)
{
    std::error_code error;
    // An error from exists counts as absent, so the write is tried anyway.
    if (std::filesystem::exists(path, error))
        return;
    CGIFFile file(picture);
    file.Save(path);
}

} // namespace

void CWeb::LoadPictures()
{
    WebPictures& pictures = Pictures();
    // Only empty slots are loaded, so repeat calls keep what is there. A failed status picture
    // throws out of the loop with the earlier slots already filled.
    for (size_t slot = 0; slot < kStatusPictureCount; ++slot)
        if (pictures.status[slot] == nullptr)
            pictures.status[slot] = std::make_unique<Dib8>(
                ToDib8(LoadConverted(kFirstStatusPicture + static_cast<uint32_t>(slot), kThumbnailSize)));
    for (const auto& [type, id] : kDocumentPictures) {
        // operator[] makes the key even when loading fails, so every listed type ends up in the
        // map, some with a null picture.
        std::unique_ptr<Dib8>& entry = pictures.documents[std::string(type)];
        if (entry != nullptr)
            continue;
        try {
            entry = std::make_unique<Dib8>(ToDib8(LoadConverted(id, kThumbnailSize)));
        } catch (CError* e) {
            // The error is handed to CErrorHolder and loading goes on with the next type.
            CErrorHolder held(e);
            LogPrintf(LOG_ERRORS, "CWeb::LoadPictures: no picture for %s\n", std::string(type).c_str());
        }
    }
}

void CWeb::FreePictures()
{
    WebPictures& pictures = Pictures();
    // The document keys stay, with null pictures; LoadPictures refills them.
    for (auto& picture : pictures.status)
        picture.reset();
    for (auto& [type, picture] : pictures.documents)
        picture.reset();
}

const Dib8* CWeb::GetStatusBitmap(int icon)
{
    // Example: icon 6 maps to 50021, which is slot 1. The result is null until LoadPictures fills
    // the slot.
    return Pictures().status[StatusPictureOfIcon(icon) - kFirstStatusPicture].get();
}

std::optional<std::string_view> CWeb::FindDocumentPictureKey(std::string_view mimeType)
{
    // The first table entry found anywhere in the string wins, without case: "Application/PDF;
    // x=y" matches "application/pdf".
    for (const auto& [type, id] : kDocumentPictures)
        if (FindNoCase(mimeType, type))
            return type;
    return std::nullopt;
}

const Dib8* CWeb::GetDocumentBitmap(std::string_view mimeType)
{
    std::optional<std::string_view> key = FindDocumentPictureKey(mimeType);
    if (!key)
        return nullptr;
    const auto& documents = Pictures().documents;
    auto found = documents.find(*key);
    return found == documents.end() ? nullptr : found->second.get();
}

void CWeb::WriteReportImages(const std::string& folder)
{
    for (int icon = 0; icon < kStatusIconCount; ++icon) {
        const Dib8* bitmap = GetStatusBitmap(icon);
        // The first missing picture throws, and the icons before it have already been written.
        if (bitmap == nullptr)
            throw new CResourceError(QV_SOURCE_FILE, __LINE__);
        char name[32];
        std::snprintf(name, sizeof(name), "errIcon%d.gif", icon);
        // folder is joined as given, so it must end with a path separator.
        WriteGifUnlessPresent(folder + name, FromDib8(*bitmap));
    }
    for (const auto& [type, bitmap] : Pictures().documents) {
        if (bitmap == nullptr)
            continue;
        // Slashes become underscores to give a file name, for example "application/pdf" becomes
        // "application_pdf.gif".
        std::string name = type;
        for (char& c : name)
            if (c == '/')
                c = '_';
        WriteGifUnlessPresent(folder + name + ".gif", FromDib8(*bitmap));
    }
    // The buttons are converted from their resources on every call at 10 by 10 and are not kept.
    WriteGifUnlessPresent(folder + "show.gif", LoadConverted(kShowPicture, kReportButtonSize));
    WriteGifUnlessPresent(folder + "hide.gif", LoadConverted(kHidePicture, kReportButtonSize));
}
