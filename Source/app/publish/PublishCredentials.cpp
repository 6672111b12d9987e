// The publish passwords in publish.netrc.
#include "app/publish/PublishCredentials.h"

#include <filesystem>

#include "platform/NetrcFile.h"
#include "platform/SettingsStore.h"

std::string GetPublishNetrcPath()
{
    // Same folder as the settings database path, so whatever moves that path moves this file too.
    return (std::filesystem::path(SettingsStore::GetDefaultPath()).parent_path() / "publish.netrc").string();
}

std::optional<PublishCredential> LookupPublishCredential(std::string_view host, std::string_view user, std::string* error,
                                                         const std::string& path)
{
    std::optional<NetrcFile> file = NetrcFile::Read(path, error);
    if (!file)
        return std::nullopt;
    // Starts from the given user with an empty password. It is returned even when no entry
    // matches, so a missing entry gives an empty password, not nullopt.
    PublishCredential credential{std::string(user), ""};
    if (const NetrcEntry* entry = file->Find(host, user)) {
        // A given user wins; the entry's login is used only when the caller gave none.
        if (credential.user.empty())
            credential.user = entry->login;
        credential.password = entry->password;
    }
    return credential;
}

std::string StorePublishPassword(std::string_view host, std::string_view user, std::string_view password, bool remember,
                                 const std::string& path)
{
    std::string error;
    std::optional<NetrcFile> file = NetrcFile::Read(path, &error);
    if (!file)
        return error;
    if (remember) {
        file->SetPassword(host, user, password);
    } else if (!file->Remove(host, user)) {
        return {};
    }
    std::error_code ec;
    // A failure to make the folder is not reported here; it shows up as Write's error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return file->Write(path).value_or(std::string());
}

std::string MaskPassword(std::string text, std::string_view password)
{
    if (password.empty())
        return text;
    // The search resumes 4 bytes after the match, just past the inserted "****". For example,
    // "u:ab ab" with password "ab" becomes "u:**** ****".
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 4))
        text.replace(at, password.size(), "****");
    return text;
}
