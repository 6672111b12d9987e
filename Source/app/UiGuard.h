// The guard around everything the event loop calls into: command handlers, dialog slots, timers.
// Nothing thrown reaches Qt: a CError is reported and freed, the memory error (also
// std::bad_alloc) is reported once per process and dropped afterwards, anything else is reported
// as an internal error. The work runs inside a CUiOperationScope.
#pragma once

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

#include "app/UiOperationScope.h"

// Runs work under the guard; false when it threw.
bool RunGuarded(const std::function<void()>& work) noexcept;
// Reports the memory error, only the first time in the process.
void ReportMemoryError() noexcept;

// Connects a signal to a functor that runs under the guard.
template <typename Sender, typename Signal, typename Functor>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, const QObject* context, Functor functor)
{
    return QObject::connect(sender, signal, context, [functor = std::move(functor)](auto&&... args) {
        RunGuarded([&] {
            // A functor may take the signal's arguments or none, as with a plain connect.
            if constexpr (std::is_invocable_v<const Functor&, decltype(args)...>)
                functor(std::forward<decltype(args)>(args)...);
            else
                functor();
        });
    });
}
