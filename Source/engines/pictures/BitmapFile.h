// CBitmapFile: a picture read from or written to a file; CGIFFile and CPngFile write it.
//
// Empty form: owns nothing until Load or CreateBlank fills it; TakePicture moves the picture out.
// Attached form: refers to a caller's picture (never owned) for writing.
//
// Save(path) never damages the file it replaces: the picture goes into a new temporary file in
// the same folder, which is renamed over the target only when every write, the flush and the
// close succeeded; on any failure the temporary file is removed and the old file is untouched.
#pragma once

#include <cstdio>
#include <string>

#include "engines/pictures/ByteSink.h"
#include "engines/pictures/Picture.h"

class CBitmapFile {
public:
    CBitmapFile() = default;
    explicit CBitmapFile(const Picture& attached) : m_attached(&attached) {}
    virtual ~CBitmapFile() = default;
    CBitmapFile(const CBitmapFile&) = delete;
    CBitmapFile& operator=(const CBitmapFile&) = delete;

    // Replaces the picture with the file's, in fixed colours, shrunk to the maximums when both
    // are above 0 (see LoadPictureFile). Throws CReadError.
    virtual void Load(const std::string& path, int maxWidth, int maxHeight);
    // Writes the picture to path through a temporary file. Throws CWriteError (the mapped errno,
    // or the writer's code) after logging "CBitmapFile::Save failed".
    virtual void Save(const std::string& path);
    // Writes the picture into an open stream through Write and flushes it.
    virtual void Save(FILE* file);
    // Writes the picture into the sink. This base cannot write: CWriteError 0xE000A.
    virtual void Write(ByteSink& sink);

    // Replaces the picture with a white Rgb32 one owned by this object.
    void CreateBlank(int width, int height);

    // The picture (attached or owned); null when there is none.
    const Picture* GetPicture() const;
    // The owned picture, to draw on; null in the attached form or when there is none.
    Picture* GetOwnedPicture();
    // Moves the owned picture out; an empty picture in the attached form.
    Picture TakePicture();

protected:
    // The picture to write; CWriteError 0xE000A when there is none.
    const Picture& PictureToWrite() const;
    // The path of the save in progress (empty outside Save(path)), for error texts.
    const std::string& GetPath() const { return m_path; }

private:
    void SaveThroughTemporary(const std::string& path);

    Picture m_owned;
    const Picture* m_attached = nullptr;
    std::string m_path;
};

// Codes of failed writes that no system call caused: an internal error (also a picture the
// writer cannot take) and no memory.
inline constexpr uint32_t kWriteInternalError = 0xE000A;
inline constexpr uint32_t kWriteNoMemory = 0xE0003;

// The code a failed write reports: the mapped errno, or 0xE000A when no system call failed.
uint32_t WriteFailureCode(int errnoValue);
