// Stand-in for the shared parser message mapping.
#include "crawl/scan/ParserMessages.h"

#include <cstring>

// A null message gives ""; any text other than the two known ones is returned unchanged, as the
// same pointer.
const char* MapParserMessage(const char* message)
{
    if (message == nullptr)
        return "";
    if (std::strcmp(message, "syntax error") == 0)
        return "parse error";
    if (std::strcmp(message, "memory exhausted") == 0)
        return "parser stack overflow";
    return message;
}
