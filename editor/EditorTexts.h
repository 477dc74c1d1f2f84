// The editor's own texts, kept in one place for both front ends: what is
// ours to choose (the title, the version line, the contact address, the
// documents' names) and the questions of the close.
#pragma once

#include "core/Schedule.h"

#include <string>
#include <vector>

namespace tokinoe::editor {

// Title of the application: the caption of its boxes.
inline constexpr const char* AppTitle = "ときのえエディタ";

// The version line of the guide page, before the version itself.
inline constexpr const char* VersionText = "ときのえ（壁紙チェンジャー） Version ";

// The second line of the version frame.
inline constexpr const char* VersionNote = "ときのえプロジェクト";

// Where the mail link writes to: the project's own address.
inline constexpr const char* ContactAddress = "tokinoe-project@users.noreply.example";

// Documents beside the programs.
inline constexpr const char* ReadMeFileName = "ReadMe.txt";
inline constexpr const char* HelpFileName = "ヘルプ.html";

// 全て初期化, asked with OK and Cancel.
inline constexpr const char* AllClearQuestion = "全て初期化します";

// The buttons of the close's questions.
inline constexpr const char* KeepEditingButton = "編集を続ける";
inline constexpr const char* QuitWithoutSavingButton = "保存せずに終了";
inline constexpr const char* SaveOverButton = "上書き保存";
inline constexpr const char* KeepOursButton = "ここでの変更";
inline constexpr const char* KeepTheirsButton = "ファイルの内容";

// The file could not be written at the close: keep editing or quit.
std::string SaveFailedText(const std::string& reason);
// The file could not be read at the start: save over it, keep editing, or
// quit without saving.
std::string UnreadFileText(const std::string& file);
// Another program wrote the file meanwhile and some fields changed on both
// sides: whose to keep. The entries by the numbers the strip shows, the run
// options by name.
std::string ConflictText(const std::string& file, const std::vector<TFieldConflict>& conflicts);

// The first line of the box when the help page cannot be handed to the
// system.
std::string HelpOpenFailedText();
// The box when the mail link opens no mail program: what happened, what to
// do about it, and the address to write to by other means.
std::string MailFailedText();
// What to do when the desktop found nothing to open the help page with, or
// its application failed.
inline constexpr const char* NoApplicationAdvice =
    "開くためのアプリケーション（ブラウザーなど）が設定されていないか、開くことができませんでした。"
    "既定のアプリケーションを設定してから、もう一度お試しください。";

}  // namespace tokinoe::editor
