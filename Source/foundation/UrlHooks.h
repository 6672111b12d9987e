// Connects the platform's address library to the foundation services that canonicalise
// addresses through a hook. main calls this once at start-up, before any worker runs.
#pragma once

// Makes CanonicalizeUrl the canonicaliser of CanonicalizeUrlText and CanonicalizeUrlForHtml.
void RegisterUrlCanonicalizer();
