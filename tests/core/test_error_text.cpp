// The Japanese texts of the file layer's own errors: each names the file
// and says what happened.
#include "core/ErrorText.h"

#include "platform/FileIo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

using namespace tokinoe;

TEST(ErrorText, TheFileLayersOwnErrorsSayWhatHappened)
{
    const std::string path = "/data/WallPaper.dat";
    // Says lists fragments that must occur somewhere in the text, in no checked order, so the
    // wording around them is free to change.
    const struct {
        const char* Name;
        // Each row throws its own concrete type, so the handler's base reference still carries the
        // derived error to JapaneseErrorText. The torn case passes two paths, and only the first
        // is looked for.
        std::function<void()> Raise;
        std::vector<std::string> Says;
    } cases[] = {
        {"a device", [&] { throw platform::TNotRegularFileError(path, platform::TNodeKind::Device); },
         {"通常のファイルではなく装置（デバイス）です", "そのままにしておきます"}},
        {"a FIFO", [&] { throw platform::TNotRegularFileError(path, platform::TNodeKind::Fifo); },
         {"名前付きパイプ（FIFO）です"}},
        {"not flushed", [&] { throw platform::TNotDurableError(EIO, path); },
         {"保存しましたが", "入出力エラーが起きました", "保存前の内容に戻ることがあります"}},
        {"no redo folder", [&] { throw platform::TNoRedoFolderError(path); },
         {"設定フォルダーが見つかりません", "ファイルはそのままです"}},
        {"torn", [&] { throw platform::TTornFileError(path, path + ".redo"); },
         {"前回の保存が途中で止まったまま", "読み込みませんでした"}},
        {"plain", [&] { throw std::system_error(EACCES, std::generic_category(), path); },
         {"読み書きできません（アクセスが拒否されました）"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Raise();
            // FAIL returns from the whole test, so rows after one that raises nothing are not run.
            FAIL() << "nothing raised";
        } catch (const std::exception& e) {
            const std::string text = JapaneseErrorText(e);
            EXPECT_NE(text.find("「" + path + "」"), std::string::npos) << text;
            for (const std::string& part : c.Says)
                EXPECT_NE(text.find(part), std::string::npos) << text;
            // The untranslated what() must name the file too, for callers that print it directly.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}
