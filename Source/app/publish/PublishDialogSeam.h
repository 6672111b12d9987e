// The Publish dialog as the document sees it: the main window installs the real one; without one
// (no window) publishing without a site name posts nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct PublishChoice {
    std::string site;
    std::string password; // prompted for this publish only; empty: publish.netrc's
};

// Shows the dialog; nullopt for Cancel.
using PublishDialog = std::function<std::optional<PublishChoice>()>;

void SetPublishDialog(PublishDialog dialog);
const PublishDialog& GetPublishDialog();
