// The installed Publish dialog.
#include "app/publish/PublishDialogSeam.h"

namespace {

// The function-local static holds the installed dialog; it is an empty std::function until
// SetPublishDialog runs.
PublishDialog& Installed()
{
    static PublishDialog dialog;
    return dialog;
}

} // namespace

void SetPublishDialog(PublishDialog dialog)
{
    Installed() = std::move(dialog);
}

const PublishDialog& GetPublishDialog()
{
    return Installed();
}
