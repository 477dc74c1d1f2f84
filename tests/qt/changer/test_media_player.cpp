// The one player both Qt programs use: the changer's waiting mode learns of
// an unplayable file before OpenAndPlay returns, the editor's mode is told
// later; either way the end is told once and the listener may close.
#include "qt/common/MediaPlayer.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>
#include <string>
#include <vector>

namespace tokinoe {
namespace {

using TEnd = TMediaPlayer::TEnd;

// Lets the event loop run until `done` or a few seconds have passed.
template <class Done>
void SpinUntil(Done done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void SpinFor(int ms)
{
    SpinUntil([] { return false; }, ms);
}

class MediaPlayerTest : public ::testing::Test {
protected:
    test::TempDir Dir;
    std::vector<TEnd> Ends;
    std::function<void(TEnd)> Record()
    {
        return [this](TEnd end) { Ends.push_back(std::move(end)); };
    }
    std::string Bad()
    {
        std::string junk;
        for (int i = 0; i < 200; ++i)
            junk += "this is no sound at all\n";
        Dir.Write("bad.wav", junk);
        return Dir.File("bad.wav");
    }
};

TEST_F(MediaPlayerTest, TheWaitingPlayerReturnsTheFailureAndNeverTellsItLater)
{
    TMediaPlayer player(true);
    const std::optional<std::string> failure = player.OpenAndPlay(Bad(), Record());
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(player.IsOpen());
    SpinFor(300);
    EXPECT_TRUE(Ends.empty());
}

// Unplayable and missing files alike: told once through the listener, which
// may close the player inside the library's own signal.
TEST_F(MediaPlayerTest, TheNonWaitingPlayerTellsAFailureOnceAndMayBeClosedByTheListener)
{
    for (const std::string& path : {Bad(), Dir.File("missing.wav")}) {
        SCOPED_TRACE(path);
        Ends.clear();
        TMediaPlayer player(false);
        const std::optional<std::string> failure = player.OpenAndPlay(path, [&](TEnd end) {
            Ends.push_back(std::move(end));
            player.Close();
        });
        EXPECT_FALSE(failure.has_value());
        SpinUntil([&] { return !Ends.empty(); });
        SpinFor(200);
        ASSERT_EQ(Ends.size(), 1u);
        EXPECT_TRUE(Ends[0].Failed);
        EXPECT_FALSE(player.IsOpen());
    }
}

// A file replaced or closed before its end is never told about.
TEST_F(MediaPlayerTest, AClosedOrReplacedFileIsNotTold)
{
    TMediaPlayer player(false);
    bool firstTold = false;
    (void)player.OpenAndPlay(Bad(), [&](TEnd) { firstTold = true; });
    (void)player.OpenAndPlay(Bad(), Record());
    EXPECT_TRUE(player.IsOpen());
    SpinUntil([&] { return !Ends.empty(); });
    EXPECT_FALSE(firstTold);
    EXPECT_EQ(Ends.size(), 1u);

    Ends.clear();
    (void)player.OpenAndPlay(Bad(), Record());
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    SpinFor(500);
    EXPECT_TRUE(Ends.empty());
}

}  // namespace
}  // namespace tokinoe

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
