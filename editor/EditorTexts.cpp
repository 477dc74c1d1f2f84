#include "editor/EditorTexts.h"

#include <algorithm>

namespace tokinoe::editor {

std::string SaveFailedText(const std::string& reason)
{
    return "設定を保存できませんでした。\n" + reason;
}

std::string UnreadFileText(const std::string& file)
{
    return "起動時に「" + file + "」を読み込めませんでした。\n保存すると、このファイルの元の内容は失われます。";
}

std::string ConflictText(const std::string& file, const std::vector<TFieldConflict>& conflicts)
{
    std::vector<std::string> places;
    for (const TFieldConflict& c : conflicts) {
        const std::string place = c.Entry < 0 ? "起動オプション" : "予定 " + std::to_string(c.Entry + 1);
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    }
    std::string joined;
    for (const std::string& p : places)
        joined += (joined.empty() ? "" : "、") + p;
    return "「" + file +
           "」は、エディタで開いた後に別のプログラムが書き換えました。\n"
           "そちらの変更は残して、ここでの変更を書き加えます。\n\n"
           "ただし、" + joined + " では同じ項目がどちらでも変更されています。どちらを残しますか？";
}

std::string HelpOpenFailedText()
{
    return std::string("ヘルプ「") + HelpFileName + "」を開けませんでした。";
}

std::string MailFailedText()
{
    return std::string("メールを作成できませんでした。\n"
                       "メールのプログラムが設定されていないか、起動できませんでした。\n"
                       "メールのプログラムを設定してからもう一度お試しいただくか、"
                       "お使いのメールで次のアドレスへお送りください。\n") +
           ContactAddress;
}

}  // namespace tokinoe::editor
