// Shared helpers of the XML layer's tests: catching the layer's errors, reading the debug log,
// files and generated documents.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"

// Runs the action and returns the CError it throws (null when it throws none).
inline CErrorHolder CatchError(const std::function<void()>& action)
{
    try {
        action();
    } catch (CError* error) {
        return CErrorHolder(error);
    }
    return nullptr;
}

// The error of the action when it is of type T; a failure otherwise.
template <typename T> T* ExpectError(CErrorHolder& holder, const std::function<void()>& action)
{
    holder = CatchError(action);
    EXPECT_NE(dynamic_cast<T*>(holder.get()), nullptr) << (holder ? holder->GetText() : "no error");
    return dynamic_cast<T*>(holder.get());
}

inline std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Error lines of the debug log, written into a folder of the test's own while it lives.
class ScopedErrorLog {
public:
    ScopedErrorLog()
    {
        char pattern[] = "/tmp/qvxmllogXXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            m_folder = pattern;
        ::setenv("QUORVALE_LOG_DIR", m_folder.c_str(), 1);
        EnableLogging(LOG_ERRORS);
    }
    ~ScopedErrorLog()
    {
        DisableLogging();
        ::unsetenv("QUORVALE_LOG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    ScopedErrorLog(const ScopedErrorLog&) = delete;
    ScopedErrorLog& operator=(const ScopedErrorLog&) = delete;

    std::string Text() const { return ReadFileBytes(m_folder / "Kelvor.log"); }

private:
    std::filesystem::path m_folder;
};

// n nested "page" elements.
inline std::string NestedPages(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<page>";
    for (int i = 0; i < depth; ++i)
        text += "</page>";
    return text;
}
