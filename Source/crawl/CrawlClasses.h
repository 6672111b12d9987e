// Registration of the site model's persistent classes; main calls it before any stream opens.
#pragma once

void RegisterCrawlClasses();
