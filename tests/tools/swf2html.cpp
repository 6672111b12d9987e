// swf2html: a developer command that converts one Flash movie into the HTML page the Flash
// checker reads, for looking at a movie by hand.
//
//   swf2html [--buttons] [--schemes LIST] [--extensions LIST] [INPUT|-] [OUTPUT]
//
// Without INPUT (or with "-") the movie comes from the standard input; without OUTPUT the page
// goes to the standard output. "--buttons" turns the action strings "play" and "stop" into
// buttons; LISTs are items separated by "|", the extra link schemes and extensions. Exit status
// 0 on success, 1 on failure (the reason on the standard error stream), 2 for a wrong command.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "checking/swf/Swf2HtmlConverterStdio.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: swf2html [--buttons] [--schemes LIST] [--extensions LIST] [INPUT|-] [OUTPUT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool buttons = false;
    const char* schemes = "";
    const char* extensions = "";
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--buttons") == 0)
            buttons = true;
        else if (std::strcmp(arg, "--schemes") == 0 && i + 1 < argc)
            schemes = argv[++i];
        else if (std::strcmp(arg, "--extensions") == 0 && i + 1 < argc)
            extensions = argv[++i];
        else if ((arg[0] == '-' && arg[1] != '\0') || pathCount == 2)
            return Usage();
        else
            paths[pathCount++] = arg;
    }
    std::unique_ptr<Swf2HtmlConverterStdio> converter =
        buttons ? std::make_unique<Swf2HtmlConverterStdioHook>() : std::make_unique<Swf2HtmlConverterStdio>();
    converter->SetExtraLinkSchemes(schemes);
    converter->SetExtraLinkExtensions(extensions);
    return converter->Convert(paths[0], paths[1]) ? 0 : 1;
}
