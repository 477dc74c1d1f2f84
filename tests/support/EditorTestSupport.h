// The editor's forms under test: an application on the offscreen platform,
// dialogs answered by the test, and error boxes recorded instead of shown.
#pragma once

#include "qt/editor/EditorDialogs.h"
#include "qt/editor/ErrorBox.h"
#include "qt/editor/SetForm.h"
#include "qt/common/Fonts.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace tokinoe::test {

inline void EnsureApplication()
{
    static QApplication* app = [] {
        PrepareFontEnvironment(TOKINOE_BIN_DIR);
        static int argc = 1;
        static char name[] = "tokinoe-editor-test";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        return a;
    }();
    (void)app;
}

// What the fake dialogs answer and what they were asked.
struct TAnswers {
    bool ConfirmAllClear = true;
    int ConfirmAllClearCalls = 0;
    std::deque<std::optional<QString>> Files;
    QStringList PreselectedFiles;  // the dialog's selection when it was shown
    std::optional<QColor> Color;
    std::optional<editor::TQtFontChoice> Font;
    // When set, acts on the real font dialog as a user would and then
    // presses OK; `Font` is not used.
    std::function<void(editor::TFontDialog&)> FontAction;
    std::optional<editor::TQtFontChoice> FontShown;  // the dialog's choice when it was shown
    editor::TSaveFailedAnswer SaveFailed = editor::TSaveFailedAnswer::KeepEditing;
    int SaveFailedCalls = 0;
    QString SaveFailedReason;
    std::vector<QUrl> Urls;
    // The question when the file changed under the editor: the answer, and
    // what was asked.
    TConflictChoice Conflict = TConflictChoice::Ours;
    std::vector<std::vector<TFieldConflict>> ConflictsAsked;
    // Hands the links to the desktop for real, as the editor does.
    bool OpenUrlsForReal = false;
};

class TFakeDialogs : public editor::TEditorDialogs {
public:
    explicit TFakeDialogs(std::shared_ptr<TAnswers> a) : A_(std::move(a)) {}
    bool ConfirmAllClear(QWidget*) override
    {
        ++A_->ConfirmAllClearCalls;
        return A_->ConfirmAllClear;
    }
    std::optional<QString> ChooseFile(QFileDialog& dialog) override
    {
        A_->PreselectedFiles = dialog.selectedFiles();
        if (A_->Files.empty())
            return std::nullopt;
        auto f = A_->Files.front();
        A_->Files.pop_front();
        return f;
    }
    std::optional<QColor> ChooseColor(QColorDialog&) override { return A_->Color; }
    std::optional<editor::TQtFontChoice> ChooseFont(editor::TFontDialog& dialog) override
    {
        A_->FontShown = dialog.Choice();
        if (A_->FontAction) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            A_->FontAction(dialog);
            dialog.hide();
            return dialog.Choice();
        }
        return A_->Font;
    }
    editor::TSaveFailedAnswer SaveFailed(QWidget*, const QString& reason) override
    {
        ++A_->SaveFailedCalls;
        A_->SaveFailedReason = reason;
        return A_->SaveFailed;
    }
    editor::TUnreadAnswer SaveOverUnreadFile(QWidget*, const QString&) override
    {
        return editor::TUnreadAnswer::QuitWithoutSaving;
    }
    TConflictChoice ChooseOnConflict(QWidget*, const QString&, const std::vector<TFieldConflict>& conflicts) override
    {
        A_->ConflictsAsked.push_back(conflicts);
        return A_->Conflict;
    }
    platform::TResult OpenUrl(const QUrl& url) override
    {
        A_->Urls.push_back(url);
        return A_->OpenUrlsForReal ? editor::TEditorDialogs::OpenUrl(url) : platform::TResult::Success();
    }

private:
    std::shared_ptr<TAnswers> A_;
};

// Error boxes of one test, collected.
class TErrorLog {
public:
    TErrorLog()
    {
        editor::SetErrorSink([this](const QString& m) { Messages << m; });
    }
    ~TErrorLog() { editor::SetErrorSink({}); }
    QStringList Messages;
};

// A fixed real clock: the matcher's year and day key do not follow the host.
inline TToday FixedToday()
{
    return {2026, 100};
}

// A test's editor window, made on first use from the test's schedule (its
// data file in the test's own folder), with recorded dialogs and errors.
class TEditorFixture : public ::testing::Test {
protected:
    editor::TSetForm& Form()
    {
        if (!Form_) {
            Form_ = std::make_unique<editor::TSetForm>(Schedule, std::make_unique<TFakeDialogs>(Answers));
            Form_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(Form_.get()));
        }
        return *Form_;
    }

    TempDir Dir;
    TSchedule Schedule = TSchedule::InFolder(Dir.Folder(), FixedToday);
    std::shared_ptr<TAnswers> Answers = std::make_shared<TAnswers>();
    TErrorLog Errors;
    std::unique_ptr<editor::TSetForm> Form_;
};

}  // namespace tokinoe::test
