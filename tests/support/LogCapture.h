// Switches the debug log on into a folder of the test's own for one scope and reads it back.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/DebugLog.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

class LogCapture {
public:
    explicit LogCapture(uint32_t mask = LOG_ALL)
    {
        DisableLogging();
        m_env.emplace("QUORVALE_LOG_DIR", m_dir.Path().c_str());
        EnableLogging(mask);
    }
    ~LogCapture() { DisableLogging(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Read() const
    {
        std::ifstream in(m_dir.Path() / "Kelvor.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    TempDir m_dir;
    std::optional<ScopedEnv> m_env;
};
