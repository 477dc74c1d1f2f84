// The changer's MCI player under Wine's display-less driver, which has no
// sound server: MCI opens a sound and then reports at once that playing it
// failed, which is what these cases need.
#include "win32/common/MciPlayer.h"

#include "TempDir.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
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

    for (const std::string& bad : {missing, notSound}) {
        try {
            player.OpenAndPlay(bad);
            ADD_FAILURE() << bad << " was opened";
        } catch (const TMciError& e) {
            EXPECT_NE(std::string(e.what()).find("MCI"), std::string::npos) << e.what();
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
    std::string failure = "unchanged";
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
    EXPECT_EQ(failure.empty(), message.wParam == MCI_NOTIFY_SUCCESSFUL) << failure;
}
