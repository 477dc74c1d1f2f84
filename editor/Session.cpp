#include "editor/Session.h"

#include "core/ErrorText.h"
#include "platform/FileIo.h"

#include <cstdio>

namespace tokinoe::editor {

TEditorSession::TEditorSession(TSchedule& schedule, TDescribeError describe)
    : Schedule_(schedule), Describe_(describe ? std::move(describe) : TDescribeError(JapaneseErrorText))
{
}

std::optional<std::string> TEditorSession::Load()
{
    try {
        Schedule_.LoadSchedule();
        if (Schedule_.LoadNotices().empty())
            return std::nullopt;
        std::string told;
        for (const TLoadNotice& notice : Schedule_.LoadNotices()) {
            std::fprintf(stderr, "TokinoeEditer: %s\n", notice.Detail.c_str());
            told += (told.empty() ? "" : "\n\n") + notice.Text;
        }
        return told;
    } catch (const std::exception& e) {
        LoadFailed_ = true;
        ResetAll();
        ClearEntry(Schedule_.LastEntry);
        return "「" + Schedule_.DataFile() + "」を読み込めませんでした。\n" + Describe_(e);
    }
}

bool TEditorSession::Close(TCloseQuestions& questions)
{
    if (LoadFailed_) {
        switch (questions.SaveOverUnreadFile(Schedule_.DataFile())) {
        case TUnreadAnswer::KeepEditing: return false;
        case TUnreadAnswer::QuitWithoutSaving: return true;
        case TUnreadAnswer::Save: break;
        }
    }
    try {
        // A file that could not be read is replaced, as the user chose; any
        // other is never written over unasked: what another program wrote
        // since the editor read it stays, and the user's edits go onto it.
        if (LoadFailed_) {
            Schedule_.SaveSchedule();
            return true;
        }
        return Schedule_.SaveMerging([&](const std::vector<TFieldConflict>& conflicts) {
            return questions.ChooseOnConflict(Schedule_.DataFile(), conflicts);
        });
    } catch (const platform::TNotDurableError& e) {
        // The edits are in the file, only not yet surely on the disk: there
        // is nothing left to keep editing for, but the user is told.
        questions.Tell(Describe_(e));
        return true;
    } catch (const std::exception& e) {
        return questions.SaveFailed(Describe_(e)) == TSaveFailedAnswer::QuitWithoutSaving;
    }
}

void TEditorSession::ResetEntry(int index)
{
    ClearEntry(Schedule_.Entries.at(static_cast<std::size_t>(index)));
}

void TEditorSession::ResetAll()
{
    for (TWallEntry& e : Schedule_.Entries)
        ClearEntry(e);
}

void TEditorSession::PrepareForPreview()
{
    ClearEntry(Schedule_.LastEntry);
    Schedule_.UpdateActiveFlags();
}

}  // namespace tokinoe::editor
