#include "editor/ErrorBox.h"

#include "editor/EditorSettings.h"

#include <QApplication>
#include <QMessageBox>

#include <system_error>

namespace tokinoe::editor {

namespace {
TErrorSink& Sink()
{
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
    if (const auto* se = dynamic_cast<const std::system_error*>(&e))
        return QString::fromUtf8(se->what());
    return QString::fromUtf8(e.what());
}

}  // namespace tokinoe::editor
