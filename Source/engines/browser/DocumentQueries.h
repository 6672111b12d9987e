// The document queries that the view and the renderer share, as scripts in the application's
// script world. Values go into the scripts JSON-encoded; results come back as JSON text.
#pragma once

#include <QWebEnginePage>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser/BrowserEngine.h"

// Time limit of one query.
inline constexpr int kQueryTimeoutMs = 5000;

void ScrollDocumentTo(QWebEnginePage* page, int x, int y);
std::optional<BrowserRect> QueryScrollPosition(QWebEnginePage* page);
bool AppendHtmlToBody(QWebEnginePage* page, std::string_view html);
std::optional<BrowserRect> MeasureDocumentExtent(QWebEnginePage* page);
std::vector<BrowserLinkElement> QueryLinkCollection(QWebEnginePage* page);
std::vector<std::string> QueryAnchorHrefs(QWebEnginePage* page);
// Focuses item index of the link collection; its rectangle in the page's CSS pixels.
std::optional<BrowserRect> FocusLinkCollectionItem(QWebEnginePage* page, size_t index);
// document.readyState of a loaded page; "" for the renderer's empty document (a data: address,
// which stays in place until the next page commits) or when it cannot be read.
std::string QueryLoadedReadyState(QWebEnginePage* page, int timeoutMs);
