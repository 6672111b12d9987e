// The MIME type of an address by its file extension, for responses without a Content-Type and
// for local files.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <string_view>

// The key is the text from the last '.' of the whole address to its end, query included,
// compared without case; so "run.php?x=1" has no entry. Our own table comes first, then the
// system's /etc/mime.types; everything else (also an address without '.') is "text/html".
std::string GetMimeTypeFromExtension(std::string_view address);

// The entries of a mime.types file: lower-case extension without the dot -> type; the first
// line that names an extension wins.
std::map<std::string, std::string> ReadMimeTypesFile(std::istream& in);
