// CGIFFile and SaveThumbnail.
#include "engines/pictures/GifFile.h"

#include <new>

#include "engines/pictures/FixedColours.h"
#include "engines/pictures/GifEncoder.h"
#include "engines/pictures/PictureComment.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"

// Runs the encoder steps in file order, each only while every earlier one returned kGifOk, so
// result holds the first failure. The sink is flushed only after the trailer. Every error,
// including the CWriteError thrown here, passes through catch (...) so it is logged once before it
// is rethrown.
void CGIFFile::Write(ByteSink& sink)
{
    try {
        const Picture& picture = PictureToWrite();
        // Only a one-byte-per-pixel picture indexes the fixed table that the encoder writes.
        if (picture.Format() != PictureFormat::Indexed217)
            throw new CWriteError(GetPath(), kWriteInternalError, QV_SOURCE_FILE, __LINE__);
        GifEncoder encoder;
        const GifImageView view{picture.Row(0), picture.Width(), picture.Height(), picture.Stride()};
        int result = encoder.GifCreate(FixedColourTable(), sink, picture.Width(), picture.Height());
        if (result == kGifOk)
            result = encoder.GifCompressImage(view);
        if (result == kGifOk)
            result = encoder.GifWriteComment(GetPictureComment());
        if (result == kGifOk)
            result = encoder.GifClose();
        // Buffered writes to a full disk fail only here.
        if (result == kGifOk && !sink.Flush())
            result = kGifWriteFailed;
        // No memory is kept apart from a write failure; a write failure gets its code from the
        // sink's last errno.
        if (result == kGifNoMemory)
            throw new CWriteError(GetPath(), kWriteNoMemory, QV_SOURCE_FILE, __LINE__);
        if (result != kGifOk)
            throw new CWriteError(GetPath(), WriteFailureCode(sink.LastErrno()), QV_SOURCE_FILE, __LINE__);
    } catch (const std::bad_alloc&) {
        // Allocation failures thrown by the library are logged and turned into the same no-memory
        // write error.
        LogPrintf(LOG_ERRORS, "CGIFFile::Save failed\n");
        throw new CWriteError(GetPath(), kWriteNoMemory, QV_SOURCE_FILE, __LINE__);
    } catch (...) {
        LogPrintf(LOG_ERRORS, "CGIFFile::Save failed\n");
        throw;
    }
}

// Only CError pointers and std::bad_alloc are caught. The error object is freed here because
// nothing rethrows it, and any other exception passes to the caller unlogged.
bool SaveThumbnail(const std::string& pathWithoutExtension, const Picture& picture)
{
    try {
        CGIFFile file(picture);
        file.Save(pathWithoutExtension + ".gif");
        return true;
    } catch (CError* error) {
        DeleteError(error);
    } catch (const std::bad_alloc&) {
    }
    LogPrintf(LOG_ERRORS, "SaveThumbnail failed\n");
    return false;
}
