// GetProductNameAndVersion.
#include "foundation/ProductVersion.h"

std::string GetProductNameAndVersion()
{
    std::string text(kProductName);
    text += ' ';
    // This is the "<major>.<minor>" text, not the numeric version constants.
    text += kProductVersion;
    return text;
}
