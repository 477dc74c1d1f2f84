// Reporting a failed user action: a modal box titled with the application's
// title, after which the program goes on.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace tokinoe::editor {

using TErrorSink = std::function<void(const QString& message)>;

// Replaces where error messages go (tests record them); an empty sink
// restores the message box.
void SetErrorSink(TErrorSink sink);

void ShowError(const QString& message);

// The message of an exception as the user should read it.
QString MessageOf(const std::exception& e);

// Runs one handler; an exception it raises is shown and swallowed, so the
// window keeps running.
template <class F>
void Guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowError(MessageOf(e));
    }
}

}  // namespace tokinoe::editor
