// The editor's session over the schedule file: the load at the start, the
// save at the close with the guard against overwriting what another
// program wrote meanwhile, and resetting entries.
#pragma once

#include "core/Schedule.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tokinoe::editor {

// What to do when the file cannot be written at the close.
enum class TSaveFailedAnswer { KeepEditing, QuitWithoutSaving };
// What to do at the close when the file could not be read at the start.
enum class TUnreadAnswer { Save, QuitWithoutSaving, KeepEditing };

// The questions of the close, put to the user by the front end.
class TCloseQuestions {
public:
    virtual ~TCloseQuestions() = default;
    virtual TUnreadAnswer SaveOverUnreadFile(const std::string& file) = 0;
    // Fields changed there and here since the load: whose to keep, or
    // Cancel to go on editing.
    virtual TConflictChoice ChooseOnConflict(const std::string& file,
                                             const std::vector<TFieldConflict>& conflicts) = 0;
    virtual TSaveFailedAnswer SaveFailed(const std::string& reason) = 0;
    // A failure the user is only told of.
    virtual void Tell(const std::string& message) = 0;
};

// The text the user reads for an error (by default JapaneseErrorText); a
// front end may also note the system's own words where it keeps them.
using TDescribeError = std::function<std::string(const std::exception&)>;

class TEditorSession {
public:
    explicit TEditorSession(TSchedule& schedule, TDescribeError describe = {});

    // Loads the file. A file that exists but cannot be read leaves every
    // entry cleared and gives the message to show; the close then asks
    // before replacing it. What a load that worked must tell (a damaged
    // file, a schedule taken over) is also given to show; the entries are
    // then those read.
    std::optional<std::string> Load();
    bool LoadFailed() const { return LoadFailed_; }

    // Saves at the close; true when the window may close.
    bool Close(TCloseQuestions& questions);

    // 初期化 and 全て初期化.
    void ResetEntry(int index);
    void ResetAll();
    // Before the preview: it starts as the changer does, with no entry shown
    // yet and the active flags as the edits left them.
    void PrepareForPreview();

private:
    TSchedule& Schedule_;
    TDescribeError Describe_;
    bool LoadFailed_ = false;
};

}  // namespace tokinoe::editor
