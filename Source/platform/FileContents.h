// Whole-file reads, and replacing a file's contents so that a failure never leaves the target
// damaged: the bytes go into a new temporary file in the target's folder, which is synced and
// renamed over it.
#pragma once

#include <string>
#include <string_view>

// Reads the whole file into bytes; only a regular file is read, and the open never waits
// (OpenRegularFile). Returns 0, or the errno of the failure.
int ReadFileContents(const std::string& path, std::string& bytes);

// Writes bytes to path through a temporary file in the same folder. The new file gets the mode
// of the file it replaces, else 0666 less the umask. Returns 0, or the errno of the step that
// failed; then the previous file is untouched and no temporary file stays behind.
int ReplaceFileContents(const std::string& path, std::string_view bytes);

// The temporary file that replaces a target whole. Create makes it beside the target; the
// caller writes it through the descriptor and syncs it; Commit renames it over the target, so
// the target is at every moment the old file or the complete new one. Until Commit succeeds the
// temporary file is removed on every way out (Remove, or the destructor).
class CReplacementFile {
public:
    CReplacementFile() = default;
    // Closes the descriptor and removes the file unless it became the target.
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // Creates an empty file (opened for writing, close-on-exec) in target's folder ("." when
    // target names none) with prefix and six random characters, with the mode of the file it
    // will replace, else 0666 less the umask. 0 or the errno.
    int Create(const std::string& target, std::string_view prefix);
    const std::string& GetPath() const { return m_path; }
    // The open descriptor; -1 after ReleaseFd or Close.
    int GetFd() const { return m_fd; }
    // Hands the descriptor over to the caller, who closes it (the file stays this object's).
    int ReleaseFd();
    // Closes the descriptor; 0 or the errno of close.
    int Close();
    // Renames the file over the target and syncs the folder. The data must be synced before. 0,
    // or the errno of the rename; then the file has been removed and the target is untouched.
    int Commit();
    // Removes the file now unless it became the target; 0 or the errno of unlink.
    int Remove();

private:
    std::string m_target;
    std::string m_folder; // with its trailing "/", or "" for the working folder
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
};
