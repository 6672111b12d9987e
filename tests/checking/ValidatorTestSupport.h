// The checking tests' fixture: the site model under test (ModelTest with its fake browser), the
// page check installed behind the model's seam, the mirroring test checker for "text/html", and
// helpers to reach into models.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "MirrorChecker.h"
#include "ModelDump.h"
#include "ModelTestSupport.h"
#include "checking/CheckerRegistry.h"
#include "checking/Validator.h"
#include "foundation/XmlXPath.h"

namespace checking_test {

class ValidatorTest : public model_test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        InstallCheckerHooks();
    }

    // The page's download file (as the installed browser object names it) holds text.
    static void WriteDownload(const CPage& page, std::string_view text)
    {
        std::ofstream(GetBrowser()->GetPageFileName(page), std::ios::binary) << text;
    }
    // A fetched HTML page of the main site of a check: status 200, "text/html".
    CPage* CheckedStart(const std::string& url)
    {
        CPage* page = Start(url, ScopeCheck, TraverseFull);
        if (page != nullptr) {
            page->GetHeaders().status = HttpOk;
            page->GetHeaders().SetContentType("text/html");
        }
        return page;
    }

    // The nodes an XPath selects in the root's model.
    static std::vector<XmlNode> Select(const CValidator& root, std::string_view xpath)
    {
        return root.GetModel().SelectNodes(xpath);
    }
    static std::string Attr(XmlNode node, std::string_view name) { return GetAttr(node, name).value_or("<none>"); }

    ScopedMirrorChecker m_mirror;
    ScopedMirrorOptions m_mirrorOptions;
};

// An XHTML document around body content.
inline std::string Xhtml(std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<body>\n" +
           std::string(body) + "\n</body>\n</html>\n";
}

} // namespace checking_test
