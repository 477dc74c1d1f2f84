// The changer's MCI player under Wine's display-less driver, which has no
// sound server: MCI opens a sound and then reports at once that playing it
// failed, which is what these cases need.
#include "win32/common/MciPlayer.h"

#include "TempDir.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace tokinoe;
using namespace tokinoe::test;

namespace {

// A mono 8 kHz 16-bit WAV of `samples` samples of silence.
std::string Wav(std::uint32_t samples)
{
    std::string b;
    const auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>(v >> (8 * i));
    };
    b += "RIFF";
    put(36 + 2 * samples, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);      // PCM
    put(1, 2);      // mono
    put(8000, 4);   // samples a second
    put(16000, 4);  // bytes a second
    put(2, 2);      // block
    put(16, 2);     // bits
    b += "data";
    put(2 * samples, 4);
    b.append(2 * samples, '\0');
    return b;
}

struct TWindow {
    HWND Handle = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    ~TWindow() { DestroyWindow(Handle); }
};

}  // namespace

TEST(MciPlayer, OpensASoundWhateverItsNameAndRefusesWhatIsNoSound)
{
    TempDir dir;
    const std::string japanese = dir.File("時報 チャイム.wav");
    WriteAll(Wide(japanese), Wav(800));
    const std::string missing = dir.File("ない.wav");
    const std::string notSound = dir.File("文書.wav");
    WriteAll(Wide(notSound), "not a sound at all\n");

    TWindow window;
    ASSERT_NE(window.Handle, nullptr);
    TMciPlayer player(window.Handle);
    // Outside a Japanese system the MCI driver may not take the name as it
    // is (Wine's in the C locale does not); the player finds it all the same.
    EXPECT_NO_THROW(player.OpenAndPlay(japanese));
    EXPECT_TRUE(player.IsOpen());
    player.Close();
    EXPECT_FALSE(player.IsOpen());

    // The reason is ours, in Japanese; MCI's words and code go beside it.
    const struct {
        std::string Path;
        const char* Reason;
    } bad[] = {
        {missing, "ファイルが見つかりません。"},
        {notSound, "音声や動画のファイルとして読めません（壊れているか、別の種類のファイルです）。"},
    };
    for (const auto& [path, reason] : bad) {
        try {
            player.OpenAndPlay(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const TMciError& e) {
            EXPECT_EQ(std::string(e.what()), reason) << path;
            EXPECT_EQ(e.Detail.rfind("MCI error ", 0), 0u) << e.Detail;
        }
        EXPECT_FALSE(player.IsOpen());
    }
}

TEST(MciPlayer, OnlyTheOpenDevicesLastNoticeEndsThePlayback)
{
    TempDir dir;
    const std::string sound = dir.File("音.wav");
    WriteAll(Wide(sound), Wav(800));
    TWindow window;
    TMciPlayer player(window.Handle);
    std::optional<TMciError> failure;
    EXPECT_EQ(player.OnNotify(MCI_NOTIFY_SUCCESSFUL, 1, failure), TMciPlayer::TNotice::Ignored);
    player.OpenAndPlay(sound);
    // The notice MCI posts for this playback (without a sound server, a
    // failure at once; with one, its end).
    MSG message{};
    const ULONGLONG until = GetTickCount64() + 10000;
    bool noticed = false;
    while (!noticed && GetTickCount64() < until) {
        if (PeekMessageW(&message, window.Handle, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE))
            noticed = true;
        else
            Sleep(10);
    }
    ASSERT_TRUE(noticed);
    EXPECT_EQ(player.OnNotify(message.wParam, message.lParam + 1, failure),
              TMciPlayer::TNotice::Ignored);
    EXPECT_EQ(player.OnNotify(MCI_NOTIFY_ABORTED, message.lParam, failure),
              TMciPlayer::TNotice::Ignored);
    EXPECT_EQ(player.OnNotify(message.wParam, message.lParam, failure), TMciPlayer::TNotice::Over);
    EXPECT_EQ(failure.has_value(), message.wParam == MCI_NOTIFY_FAILURE);
    if (failure) {
        EXPECT_NE(std::string(failure->what()).find("音を出す装置"), std::string::npos) << failure->what();
    }
    // Over once: the device is no longer the one playing, and is released
    // after a moment, outside the notice.
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.OnNotify(message.wParam, message.lParam, failure), TMciPlayer::TNotice::Ignored);
    EXPECT_EQ(player.RetiredCount(), 1u);
    const ULONGLONG released = GetTickCount64() + 5000;
    while (player.RetiredCount() > 0 && GetTickCount64() < released) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        else
            Sleep(10);
    }
    EXPECT_EQ(player.RetiredCount(), 0u);
}

// Many short sounds in a row, each handled as the programs handle it: the
// notice of its end closes the player at once, and every so often a sound is
// stopped while it plays (the editor's 停止, the changer's next sound or its
// end). The driver's own playback thread may still be running in the driver
// when the notice arrives; releasing the device must not unload the driver
// under it. TOKINOE_MCI_PLAYS sets how many (by default 40); with
// TOKINOE_MCI_SOUND=1 a sound server is there and every sound must end well.
TEST(MciPlayer, SoundsOneAfterAnotherClosedFromTheirNotices)
{
    const char* plays = std::getenv("TOKINOE_MCI_PLAYS");
    const int count = plays ? std::atoi(plays) : 40;
    const bool withSound = std::getenv("TOKINOE_MCI_SOUND") != nullptr;
    TempDir dir;
    const std::string sound = dir.File("短い音.wav");
    WriteAll(Wide(sound), Wav(400));  // 50 ms
    TWindow window;
    TMciPlayer player(window.Handle);
    int ended = 0;
    int stopped = 0;
    for (int i = 0; i < count; ++i) {
        try {
            player.OpenAndPlay(sound);
        } catch (const TMciError& e) {
            FAIL() << "sound " << i << ": " << e.Detail;
        }
        if (i % 4 == 3) {
            Sleep(static_cast<DWORD>(i % 20));
            player.Close();
            ++stopped;
            continue;
        }
        const ULONGLONG until = GetTickCount64() + 10000;
        bool over = false;
        while (!over && GetTickCount64() < until) {
            MSG message{};
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
            std::optional<TMciError> failure;
            if (message.message == MM_MCINOTIFY &&
                player.OnNotify(message.wParam, message.lParam, failure) == TMciPlayer::TNotice::Over) {
                over = true;
                player.Close();
                if (withSound && failure) {
                    ADD_FAILURE() << "sound " << i << ": " << failure->Detail;
                }
            }
            DispatchMessageW(&message);
        }
        ASSERT_TRUE(over) << "no end of sound " << i;
        ++ended;
    }
    EXPECT_EQ(ended + stopped, count);
    // Every device is released in the end, outside the notices.
    const ULONGLONG until = GetTickCount64() + 5000;
    while (player.RetiredCount() > 0 && GetTickCount64() < until) {
        MSG message{};
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        else
            Sleep(10);
    }
    EXPECT_EQ(player.RetiredCount(), 0u);
    std::printf("%d sounds ended, %d stopped while playing\n", ended, stopped);
}
