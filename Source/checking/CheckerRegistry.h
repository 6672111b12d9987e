// The checker registry: which checker class parses a kind of file. Each checker has a
// registration function that enters its factory; RegisterCheckers calls them all and runs once
// at start-up, before any check (the registry is then only read). Registration is explicit: a
// static initialiser in a static library would be dropped by the linker.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

class CValidator;

// Makes a child checker writing into creator's root.
using CheckerFactory = std::function<std::unique_ptr<CValidator>(CValidator& creator)>;

// Enters (or replaces) the factory of a kind ("html", "css", "jscript", "swf", "ifilter", "img",
// "media"); an empty factory removes the kind.
void RegisterChecker(std::string_view kind, CheckerFactory factory);
// The factory of a kind; null when none is registered.
const CheckerFactory* FindChecker(std::string_view kind);
// Registers every checker of the program.
void RegisterCheckers();

// The page check behind the site model's seam: whether a checker handles a MIME type, and a
// root checker over a fetched page. Copies the installed hooks and fills only these fields.
void InstallCheckerHooks();
