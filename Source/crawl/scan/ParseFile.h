// The link extractor's entry point: the links, title, DOCTYPE and META instructions of a page's
// downloaded file go into the page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CPage;

// Parses the file at path into page. (line, column) other than (0, 0) is the position every
// link gets (HTML made from an embedded movie reports the movie's place in its page). Nothing
// is thrown: failures are logged and the links found so far stay. An HTML page first takes the
// encoding its start declares (TakeDeclaredCharset).
void ParseHtmlFile(CPage& page, const std::string& path, int32_t line = 0, int32_t column = 0);

// The page's charset by the HTML standard's order, from the page's first bytes: a byte-order
// mark, else the server's charset (kept), else a meta element in the first 1,024 bytes.
void TakeDeclaredCharset(CPage& page, std::string_view head);
// The charset TakeDeclaredCharset settles on for a page whose file begins with head and whose
// server named serverCharset ("" when nothing names one).
std::string SettleCharset(std::string_view head, std::string_view serverCharset);

// The same over an open stream (never closed here); name stands for it in the log. Returns
// false when the parse ended with a failure (logged) instead of at the end of the input.
bool ParseHtmlStream(CPage& page, FILE* input, const std::string& name, int32_t line = 0, int32_t column = 0);

// Installs the link extractor and the robots.txt reader as the site model's hooks.
void InstallScanHooks();
