#pragma once
// Small shared types of the engine layer, named after the component pack they stand in for.

#include <QObject>
#include <functional>

enum TCefProcessId { PID_BROWSER, PID_RENDERER };

// A component event: single-cast, like the class library's method pointers.
using TNotifyEvent = std::function<void(QObject* Sender)>;
