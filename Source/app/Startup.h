// The program's start-up registrations, in one home: the program's own start-up
// (CKelvorApp::InitInstance), the developer commands, the tests, the benchmarks and the fuzz
// targets call these instead of repeating the list, so a class or service added here reaches
// all of them.
#pragma once

// What needs no settings, in this order: the URL canonicaliser; the persistent classes of a
// check document (site model, maps and their styles, benchmark set, rule set) with the map
// services (the crawl's map hand-over, the map tree, the current map's thumbnails); the link
// extractor and robots.txt reader; the benchmark set every settings object carries; the
// checkers; the application's name and version in pictures. Runs once per process; later calls
// do nothing. Call before the first settings object and before any stream opens.
void RegisterProgramServices();

// After the settings exist (in the program also after the rule base is loaded): the rule base's,
// the page check's and the rule runner's services of the crawl. Installing them again does no
// harm.
void InstallCheckingServices();

// The core without the program's window and engine, for developer commands, tests, benchmarks
// and fuzz targets: RegisterProgramServices, the global settings (saved at their end only when
// saveSettings; the caller points the settings, data and temporary folders where it wants them
// first), InstallCheckingServices. Throws the CError* of CreateGlobalPrefs.
void StartProgramCore(bool saveSettings = false);
