// The GIF comment text and its provider.
#include "engines/pictures/PictureComment.h"

#include <mutex>

#include "foundation/ProductVersion.h"

namespace {

std::mutex& ProviderMutex()
{
    static std::mutex mutex;
    return mutex;
}

PictureCommentProvider& Provider()
{
    static PictureCommentProvider provider;
    return provider;
}

} // namespace

void SetPictureCommentProvider(PictureCommentProvider provider)
{
    std::lock_guard lock(ProviderMutex());
    Provider() = std::move(provider);
}

// The provider is copied under the lock and called after the lock is released, so a slow provider
// does not hold up SetPictureCommentProvider, and a provider that calls it does not deadlock.
std::string GetPictureComment()
{
    PictureCommentProvider provider;
    {
        std::lock_guard lock(ProviderMutex());
        provider = Provider();
    }
    if (provider)
        return provider();
    return GetProductNameAndVersion();
}
