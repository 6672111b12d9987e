// The profiles of the views and the renderer: off the record, a memory cache, no downloads (the
// download folder is in this process's temporary folder).
#pragma once

#include <QWebEngineProfile>

#include <functional>
#include <memory>

// onDownloadRefused: told when a download was refused (a navigation that ends that way).
std::unique_ptr<QWebEngineProfile> MakeEngineProfile(std::function<void()> onDownloadRefused);
