// CBitmapFile: loading, the safe save through a temporary file, the attached and empty forms.
#include "engines/pictures/BitmapFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "engines/pictures/PictureLoad.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"

namespace {

// Keeps ".<name>.<random>.tmp" within the 255 bytes a file name may have.
constexpr size_t kMaxNameInTemporary = 200;

// Draws one 64-bit value from a generator kept per thread and seeded once, and writes its low 48
// bits as 12 hexadecimal digits, lowest digit first.
std::string RandomSuffix()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    uint64_t value = generator();
    std::string suffix;
    for (int i = 0; i < 12; ++i, value >>= 4)
        suffix += kDigits[value & 0xF];
    return suffix;
}

// Opens a new temporary file beside path, exclusively, with mode 0666 less the umask (as the
// target would get). Returns its path; throws CWriteError when none can be made.
std::string OpenTemporary(const std::string& path, CFileHandle& file)
{
    // The folder keeps its trailing slash, so the temporary file lands beside the target; a path
    // with no slash gives an empty folder and a name in the current directory.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // At the 200-byte cap the temporary name is 1 + 200 + 1 + 12 + 4 = 218 bytes.
    const std::string name = path.substr(folder.size()).substr(0, kMaxNameInTemporary);
    for (int attempt = 0;; ++attempt) {
        std::string temporary = folder + "." + name + "." + RandomSuffix() + ".tmp";
        // Mode "x" makes fopen fail with EEXIST when the name is taken, so an existing file is
        // never reused; a clash retries with a new suffix, for up to 101 attempts.
        if (file.fopen(temporary, "wbx"))
            return temporary;
        if (errno != EEXIST || attempt >= 100)
            throw new CWriteError(path, WriteFailureCode(errno), QV_SOURCE_FILE, __LINE__);
    }
}

} // namespace

// An errno of 0 here means the failure came from no system call.
uint32_t WriteFailureCode(int errnoValue)
{
    return errnoValue == 0 ? kWriteInternalError : ErrnoToSystemError(errnoValue);
}

void CBitmapFile::Load(const std::string& path, int maxWidth, int maxHeight)
{
    // Clearing the attached pointer makes the loaded picture the one GetPicture returns.
    m_owned = LoadPictureFile(path, maxWidth, maxHeight);
    m_attached = nullptr;
}

void CBitmapFile::Save(const std::string& path)
{
    // Set before the save so that writers and PictureToWrite can name the path in their errors;
    // cleared on both the failing and the succeeding path, so GetPath is empty outside Save.
    m_path = path;
    try {
        SaveThroughTemporary(path);
    } catch (...) {
        m_path.clear();
        LogPrintf(LOG_ERRORS, "CBitmapFile::Save failed\n");
        throw;
    }
    m_path.clear();
}

void CBitmapFile::SaveThroughTemporary(const std::string& path)
{
    // A rename would replace a folder's or a device's entry with a picture.
    struct stat target {};
    // A stat that fails, as for a target that does not exist yet, lets the save go on; a folder
    // reports EISDIR, and any other non-regular entry reports EACCES.
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        throw new CWriteError(path, ErrnoToSystemError(S_ISDIR(target.st_mode) ? EISDIR : EACCES), QV_SOURCE_FILE,
                              __LINE__);

    std::string temporary;
    try {
        CFileHandle file;
        temporary = OpenTemporary(path, file);
        Save(file.get());
        // Reset so that a flush or close that fails without setting errno maps to 0xE000A rather
        // than to a stale code.
        errno = 0;
        if (std::fflush(file.get()) != 0)
            throw new CWriteError(path, WriteFailureCode(errno), QV_SOURCE_FILE, __LINE__);
        errno = 0;
        // Close failures are checked because buffered bytes may be written out only at the close.
        if (!file.fclose())
            throw new CWriteError(path, WriteFailureCode(errno), QV_SOURCE_FILE, __LINE__);
        // The rename happens only after a successful flush and close, and because the temporary
        // file is in the target's folder it replaces the target in one step.
        if (std::rename(temporary.c_str(), path.c_str()) != 0)
            throw new CWriteError(path, WriteFailureCode(errno), QV_SOURCE_FILE, __LINE__);
    } catch (...) {
        // An empty name means OpenTemporary threw before any file was made. The handle, declared
        // inside the try, is destroyed before this handler runs.
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        throw;
    }
}

void CBitmapFile::Save(FILE* file)
{
    FileSink sink(file);
    Write(sink);
}

void CBitmapFile::Write(ByteSink& /*sink*/)
{
    // Always throws; only writers that override Write produce bytes.
    throw new CWriteError(m_path, kWriteInternalError, QV_SOURCE_FILE, __LINE__);
}

void CBitmapFile::CreateBlank(int width, int height)
{
    m_owned = Picture::Create(width, height, PictureFormat::Rgb32);
    m_attached = nullptr;
}

const Picture* CBitmapFile::GetPicture() const
{
    if (m_attached != nullptr)
        return m_attached;
    // An empty owned picture counts as no picture.
    return m_owned.IsEmpty() ? nullptr : &m_owned;
}

Picture* CBitmapFile::GetOwnedPicture()
{
    // Only the owned form can be drawn on; the caller's attached picture is never handed out
    // writable.
    return m_attached == nullptr && !m_owned.IsEmpty() ? &m_owned : nullptr;
}

Picture CBitmapFile::TakePicture()
{
    // In the attached form the caller's picture is left alone.
    return m_attached == nullptr ? std::move(m_owned) : Picture();
}

const Picture& CBitmapFile::PictureToWrite() const
{
    const Picture* picture = GetPicture();
    if (picture == nullptr)
        throw new CWriteError(m_path, kWriteInternalError, QV_SOURCE_FILE, __LINE__);
    return *picture;
}
