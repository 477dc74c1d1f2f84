/*
 * Turns caught exceptions and errno values into Japanese sentences for the user. An exception is
 * tried against the file layer's specific types first, then as a std::system_error whose code is
 * reduced to an errno value and worded by the shared errno table; what fits neither keeps its own
 * what() text. Playback failures have a separate message built from plain strings.
 */
#include "core/ErrorText.h"

#include "platform/FileIo.h"

#include <cerrno>
#include <system_error>

namespace tokinoe {

std::string JapaneseErrnoText(int error)
{
    // Codes that call for the same reaction share a text. One without a case still gives a usable
    // message with its number, so 22 becomes "エラー番号 22".
    switch (error) {
    case EACCES:
    case EPERM: return "アクセスが拒否されました";
    case ENOENT: return "ファイルまたはフォルダーがありません";
    case ENOTDIR: return "途中にフォルダーではないものがあります";
    case EISDIR: return "フォルダーです";
    case EEXIST: return "同じ名前のファイルまたはフォルダーがあります";
    case EROFS: return "読み取り専用のファイルシステムです";
    case ENOSPC: return "ディスクの空き容量が足りません";
    case EFBIG: return "ファイルが大きすぎます";
    case ELOOP: return "シンボリックリンクが循環しています";
    case ENAMETOOLONG: return "パスが長すぎます";
    case EBUSY:
    case ETXTBSY: return "ファイルが使用中です";
    case EIO: return "入出力エラーが起きました";
    case ENOMEM: return "メモリが足りません";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます";
    default: return "エラー番号 " + std::to_string(error);
    }
}

namespace {

const char* NodeKindText(platform::TNodeKind kind)
{
    // There is no default label, so a compiler can warn when a new kind lacks a case; Other and
    // unlisted values reach the general wording below.
    switch (kind) {
    case platform::TNodeKind::Device: return "装置（デバイス）";
    case platform::TNodeKind::Fifo: return "名前付きパイプ（FIFO）";
    case platform::TNodeKind::Socket: return "ソケット";
    case platform::TNodeKind::Folder: return "フォルダー";
    case platform::TNodeKind::Other: break;
    }
    return "特殊なもの";
}

}  // namespace

std::string JapaneseErrorText(const std::exception& e)
{
    // The file layer's own errors say more than their codes.
    if (const auto* node = dynamic_cast<const platform::TNotRegularFileError*>(&e))
        return "「" + node->Path() + "」は通常のファイルではなく" + NodeKindText(node->Kind()) +
               "です。読み書きせず、そのままにしておきます。ファイルの名前を確かめてください。";
    // The save itself went through here, so the text warns about durability instead of reporting a
    // failure. These specific casts have to stay above the std::system_error one, which would also
    // match any type derived from it and lose the special wording.
    if (const auto* notDurable = dynamic_cast<const platform::TNotDurableError*>(&e))
        return "ファイル「" + notDurable->Path() + "」に保存しましたが、ディスクへの書き込みを確かめられませんでした（" +
               JapaneseErrnoText(notDurable->code().default_error_condition().value()) +
               "）。電源が切れると保存前の内容に戻ることがあります。";
    if (const auto* noFolder = dynamic_cast<const platform::TNoRedoFolderError*>(&e))
        return "ファイル「" + noFolder->Path() +
               "」は、そのフォルダーに新しいファイルを作れないためその場で書き換えるしかありませんが、"
               "書き換えが途中で止まったときのための控えを置くあなたの設定フォルダーが見つかりません。"
               "ファイルはそのままです。設定フォルダー（HOME など）が使える状態で、もう一度お試しください。";
    if (const auto* torn = dynamic_cast<const platform::TTornFileError*>(&e))
        return "ファイル「" + torn->Path() +
               "」は前回の保存が途中で止まったままで、このユーザーには続きを書き込む権限がありません。"
               "混ざった内容は読み込みませんでした。このファイルに書き込めるユーザーで ときのえ を起動するか、"
               "バックアップから戻してください。";
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    if (!system)
        return e.what();
    // The system's own codes (Win32 errors on Windows) count by the errno
    // value they stand for; a code without one keeps the system's words.
    const std::error_condition condition = system->code().default_error_condition();
    // A code with no errno equivalent keeps its own category in default_error_condition(), and its
    // number would be misread by the errno table. Win32 code 5, access denied, does map: it
    // arrives as EACCES.
    if (condition.category() != std::generic_category())
        return e.what();
    // what() is "PATH: the system's text"; the path is what we passed in.
    std::string path = system->what();
    const std::string tail = ": " + system->code().message();
    // The size test keeps the subtraction from wrapping around when what() is shorter than the
    // tail. For "/a/b.bmp: Permission denied" the tail ": Permission denied" is cut and "/a/b.bmp"
    // remains; if the ending differs, the whole what() is quoted as the path.
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
        path.resize(path.size() - tail.size());
    return "ファイル「" + path + "」を読み書きできません（" + JapaneseErrnoText(condition.value()) +
           "）。";
}

std::string JapanesePlaybackFailedText(const std::string& path, const std::string& reason)
{
    std::string text = "音声ファイル「" + path + "」を再生できませんでした。\n";
    // An empty reason drops its line entirely, leaving two lines instead of three.
    if (!reason.empty())
        text += "理由: " + reason + "\n";
    return text + "再生できる別のファイルを選んでください。";
}

}  // namespace tokinoe
