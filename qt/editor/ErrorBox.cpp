/*
 * Sends an error message to one shared, replaceable function, or to a critical message box over
 * the active window while that function is empty.
 */
#include "qt/editor/ErrorBox.h"

#include "editor/EditorTexts.h"
#include "editor/SetController.h"

#include <QApplication>
#include <QMessageBox>


namespace tokinoe::editor {

namespace {
TErrorSink& Sink()
{
    // Built on first use and empty until SetErrorSink fills it.
    static TErrorSink sink;
    return sink;
}
}  // namespace

void SetErrorSink(TErrorSink sink)
{
    Sink() = std::move(sink);
}

void ShowError(const QString& message)
{
    if (Sink()) {
        Sink()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8(AppTitle), message);
}

QString MessageOf(const std::exception& e)
{
    return QString::fromStdString(TSetController::Describe(e));
}

}  // namespace tokinoe::editor
