#include "qt/editor/ErrorBox.h"

#include "editor/EditorTexts.h"
#include "core/ErrorText.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>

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
    // The box speaks Japanese, as the changer's do; the system's own words
    // go to the error output.
    const std::string text = JapaneseErrorText(e);
    if (text != e.what())
        std::cerr << "TokinoeEditer: " << e.what() << '\n';
    return QString::fromStdString(text);
}

}  // namespace tokinoe::editor
