// The debug dump of the memory the check holds (command 32825): the sites, pages, links and
// issues of the check and the rule base with their counts and sizes, then the C library's heap,
// written to the debug log. The caller switches the log on before and off after.
#pragma once

#include <functional>

// progress gets 0-100 while the lists are walked (null: none).
void WriteDebugDump(const std::function<void(int percent)>& progress);
