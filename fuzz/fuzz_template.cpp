// Fuzz target: an HTML template of any bytes through CheckValid, OutputHeader and OutputFooter.
// Run with -timeout=2 (fuzz_template.options): an input that scans in more than linear time
// fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "foundation/Error.h"
#include "foundation/TemplateFile.h"
#include "foundation/TemplateProvider.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class FakeProvider : public CTemplateProvider {
public:
    bool HasCurrentSite() const override { return true; }
    std::string GetCurrentSiteTitle() const override { return "<T&'\">"; }
    std::string GetProductNameAndVersion() const override { return "Fuzz 1.0"; }
};

// Runs one output pass into a memory stream; the written text, or nothing after an error.
template <class Write> std::string Written(Write write)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    Check(out != nullptr);
    try {
        write(out);
    } catch (CError* e) {
        CErrorHolder held(e);
        std::abort(); // a memory stream neither fails to read nor to write
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        SetTemplateProvider(std::make_shared<FakeProvider>());
        return true;
    }();
    (void)installed;

    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<char> buffer;
    FILE* in = OpenBytes(buffer, data, size);
    if (in == nullptr)
        return 0;
    CTemplateFile file{CFileHandle(in)};
    bool valid = file.CheckValid();
    std::string header = Written([&](FILE* out) { file.OutputHeader(out); });
    std::string footer = Written([&](FILE* out) { file.OutputFooter(out); });
    // No map marker: the footer is empty.
    Check(valid || footer.empty());
    // The title is always written escaped. A template's own "<T" can stand before the escaped
    // title, which begins with "&": such inputs prove nothing here.
    if (bytes.find("<T") == std::string::npos)
        Check(header.find("<T&") == std::string::npos && footer.find("<T&") == std::string::npos);
    return 0;
}
