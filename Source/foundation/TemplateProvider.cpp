// CTemplateProvider and the installed instance.
#include "foundation/TemplateProvider.h"

#include <mutex>

#include "foundation/MiscUtil.h"
#include "foundation/ProductVersion.h"

namespace {

struct Installed {
    std::mutex mutex;
    // Starts as the default, so GetTemplateProvider never returns null, even before any
    // SetTemplateProvider.
    std::shared_ptr<const CTemplateProvider> provider = std::make_shared<CTemplateProvider>();
};

Installed& GetInstalled()
{
    static Installed s_installed;
    return s_installed;
}

} // namespace

bool CTemplateProvider::HasCurrentSite() const
{
    // The :: prefix calls the free function of the same name instead of recursing into this
    // member.
    return ::HasCurrentSite();
}

std::string CTemplateProvider::GetCurrentSiteTitle() const
{
    return ::GetCurrentSiteTitle();
}

std::string CTemplateProvider::GetProductNameAndVersion() const
{
    return ::GetProductNameAndVersion();
}

void SetTemplateProvider(std::shared_ptr<const CTemplateProvider> provider)
{
    // A null argument installs a fresh default instead of leaving no provider.
    if (!provider)
        provider = std::make_shared<CTemplateProvider>();
    Installed& installed = GetInstalled();
    std::lock_guard lock(installed.mutex);
    installed.provider = std::move(provider);
}

std::shared_ptr<const CTemplateProvider> GetTemplateProvider()
{
    Installed& installed = GetInstalled();
    std::lock_guard lock(installed.mutex);
    // Returns a shared_ptr copy: a writer keeps the provider it got even if another is installed
    // meanwhile.
    return installed.provider;
}
