// Texts of the editor that are ours to choose, kept in one place.
#pragma once

namespace tokinoe::editor {

// Title of the application: the caption of its error boxes.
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

}  // namespace tokinoe::editor
