// CTemplateProvider: what the marker comments of HTML templates stand for (the current site's
// title, the product name and version). Map pages are written on workers while the
// user-interface thread waits, so the answers come from there.
#pragma once

#include <memory>
#include <string>

class CTemplateProvider {
public:
    virtual ~CTemplateProvider() = default;
    // By default the current site as the web answers it (SiteProvider) and the build's
    // product name and version.
    virtual bool HasCurrentSite() const;
    virtual std::string GetCurrentSiteTitle() const;
    virtual std::string GetProductNameAndVersion() const;
};

// Installs the provider the templates use; nullptr puts the default back.
void SetTemplateProvider(std::shared_ptr<const CTemplateProvider> provider);
// The installed provider (never null).
std::shared_ptr<const CTemplateProvider> GetTemplateProvider();
