#include "core/ErrorText.h"

#include "platform/FileIo.h"

#include <cerrno>
#include <system_error>

namespace tokinoe {

std::string JapaneseErrnoText(int error)
{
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

std::string JapaneseErrorText(const std::exception& e)
{
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    if (!system)
        return e.what();
    // The system's own codes (Win32 errors on Windows) count by the errno
    // value they stand for; a code without one keeps the system's words.
    const std::error_condition condition = system->code().default_error_condition();
    if (condition.category() != std::generic_category())
        return e.what();
    // what() is "PATH: the system's text"; the path is what we passed in.
    std::string path = system->what();
    const std::string tail = ": " + system->code().message();
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
        path.resize(path.size() - tail.size());
    if (dynamic_cast<const platform::TNotDurableError*>(&e))
        return "ファイル「" + path + "」に保存しましたが、ディスクへの書き込みを確かめられませんでした（" +
               JapaneseErrnoText(condition.value()) + "）。電源が切れると保存前の内容に戻ることがあります。";
    return "ファイル「" + path + "」を読み書きできません（" + JapaneseErrnoText(condition.value()) +
           "）。";
}

std::string JapanesePlaybackFailedText(const std::string& path, const std::string& reason)
{
    std::string text = "音声ファイル「" + path + "」を再生できませんでした。\n";
    if (!reason.empty())
        text += "理由: " + reason + "\n";
    return text + "再生できる別のファイルを選んでください。";
}

}  // namespace tokinoe
