// A canonical text of a page model for golden files: one line per node, indented two spaces per
// level; an element as its name and its attributes in the order they were set (name="value"),
// text as a quoted line, comments as <!--text-->, instructions as <?target data?>. Values are
// XML-escaped, so control characters and line breaks show as references.
#pragma once

#include <string>

#include "foundation/XmlNode.h"

namespace checking_test {

std::string DumpModel(XmlNode top);

// The golden file's text; with QV_UPDATE_GOLDEN=1 in the environment the file is first written
// from actual (then inspect the difference before committing it).
std::string ReadGolden(const std::string& path, const std::string& actual);

} // namespace checking_test
