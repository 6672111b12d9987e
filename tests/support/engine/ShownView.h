// A view of the installed engine, shown at 640 x 480 on its own: what the engine tests load pages into.
#pragma once

#include <QWidget>

#include <memory>

#include "platform/browser/BrowserEngine.h"

inline std::unique_ptr<IBrowserView> ShownView()
{
    std::unique_ptr<IBrowserView> view = GetBrowserEngine().CreateView();
    auto* widget = static_cast<QWidget*>(view->Widget());
    widget->resize(640, 480);
    widget->show();
    return view;
}
