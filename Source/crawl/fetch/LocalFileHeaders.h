// The response record of a local file (a "file:" address), read from the file system.
#pragma once

#include <string_view>

#include "crawl/PageHeaders.h"

class CPage;

// Whether a page's file address may be looked at on disk: the page is no crawled link (its own
// link has no owner page) or the check itself started at a local file. A web page that links
// "file:///etc/shadow" must not learn whether the file exists.
bool MayReadLocalFile(const CPage& page);

// 200 with size and time when the path exists (a folder has size 0), 500 when it names a FIFO, a
// device or a socket (logged), else 404; 903 without touching the disk when MayReadLocalFile
// says no.
CPageHeaders GetLocalFileHeaders(const CPage& page);

// The record of the file at address, without the guard.
CPageHeaders ReadLocalFileHeaders(std::string_view address);
