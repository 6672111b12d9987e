// Fuzz target: issue detail texts formatted over a model of hostile values (IssueDetailFuzz.h).
#include "IssueDetailFuzz.h"
#include "platform/XmlLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return issue_detail_fuzz::FuzzIssueDetail(data, size);
}
