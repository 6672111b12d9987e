// The rule runner: it turns the rule base into issues. Per page (CValidator::CheckRules and what
// it calls) it runs the parse-link rules, evaluates every rule's predicate over the page model in
// two phases and formats each issue's detail; after a crawl (CValidator::CheckGlobalRules) it runs
// the site-wide part: any-pages and target-page rules, the page-weight limit, the page rules of
// pages with an error status, and the check's benchmark record. CValidator::AddPageIssue is the
// one way for any part of the program to raise a named issue on a page.
//
// What a rule file may rely on, and must keep to:
// - Predicates and parse-link node paths must return node-sets; to give an issue a position they
//   must select elements (an attribute or text node gives none). An expression that does not
//   compile, an empty predicate and one that returns a boolean, a number or a string (such as
//   "count(//p) > 0") never hit, whatever the rule wants, and are logged once.
// - "%d" in a predicate or detail stands for the range item and "%%" for "%"; every other "%" is
//   kept as written (nothing is handed to a printf-style formatter).
// - Derived rules read the issues of phase 0 and of the checkers at /doc/issues/issue, never at
//   //issue: a checked page may hold "issue" elements of its own.
// - Detail expressions ("{...}" in a detail) and parse-link value expressions are XPath 1.0 core
//   only: the XSLT functions current(), format-number(), document(), key(), generate-id() and
//   system-property() are missing, as is EXSLT; such an expression gives "". A number converted
//   to text (inside concat() as well) is written the way the XML engine writes numbers. Values are
//   escaped; a "{#...}" value becomes a link only to a page of the check or to an absolute http or
//   https address.
// - "wsx-last-modified-timestamp" exceeds 2^53, so comparisons on it are approximate.
// - Attributes with a prefix on page elements are reached as @*[name()='xlink:href'].
// - preceding::, following:: and ancestor:: steps under //* cost time quadratic in the page size;
//   "//name[test]" with a plain boolean test is cheap, and a path whose element names the page
//   lacks costs nothing.
// - A rule whose id appears (as a substring) in the content of a page's meta element named
//   "quorvale-ignorerule-page" does not run on that page; in "quorvale-ignorerule-site", on that
//   page and every later page of the check.
//
// Threads: page rules run on the crawl's parse worker, and AddPageIssue also runs there (from
// link extraction); the site-wide part and the rule reset run on the user-interface thread while
// no worker runs. The two never overlap, so the rules' states, counts and range results and the
// runner's query cache change without locks.
#pragma once

// The benchmark record of a finished check (fullCheck: a check of the whole site): pages per
// worst priority, in total and per rule class, added to the check settings' benchmark history.
// The same pass releases every page's cached model fragment.
void RecordBenchmark(bool fullCheck);

// Fills the crawl's seams with the runner: the model's named issues (CheckingHooks::addPageIssue)
// and the site-wide rules (RulesHooks::checkGlobalRules), keeping the other hooks; and empties the
// query cache whenever the rule base is reloaded. With InstallCheckerHooks and
// InstallRuleSetHooks every checking seam of the crawl is installed.
void InstallRuleRunnerHooks();
