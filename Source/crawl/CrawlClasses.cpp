// Registration of the site model's persistent classes.
#include "crawl/CrawlClasses.h"

#include "crawl/Issue.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "crawl/Site.h"
#include "crawl/Web.h"

// Registers each of the six model classes, so that a stream opened after this call can rebuild
// objects of any of them.
void RegisterCrawlClasses()
{
    RegisterPersistentClass<CLink>();
    RegisterPersistentClass<CPage>();
    RegisterPersistentClass<CPageHeaders>();
    RegisterPersistentClass<CSite>();
    RegisterPersistentClass<CIssue>();
    RegisterPersistentClass<CWeb>();
}
