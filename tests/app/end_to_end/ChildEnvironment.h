// What the end-to-end tests hand to a child they start with execve: its environment, this
// process's without the names the test replaces or takes away, and the null-ended arrays.
#pragma once

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace end_to_end {

// This process's environment without the entries whose name drop selects, then added.
inline std::vector<std::string> ChildEnvironment(const std::function<bool(const std::string& name)>& drop,
                                                 const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (!drop(text.substr(0, text.find('='))))
            environment.push_back(text);
    }
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

// The texts as a null-ended array for execve; the texts must outlive it.
inline std::vector<char*> ExecStrings(std::vector<std::string>& texts)
{
    std::vector<char*> strings;
    for (std::string& text : texts)
        strings.push_back(text.data());
    strings.push_back(nullptr);
    return strings;
}

} // namespace end_to_end
