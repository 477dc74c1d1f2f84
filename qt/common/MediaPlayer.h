// The player of a sound or video file for both Qt programs: one file at a
// time, played without waiting, with one notification when it is over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QAudioOutput;
class QMediaPlayer;

namespace tokinoe {

class TMediaPlayer {
public:
    // How a playback ended: `Failed` with the media library's own words in
    // `Detail` (which may be empty), or a normal end.
    struct TEnd {
        bool Failed = false;
        std::string Detail;
    };

    // With `waitForDecision`, OpenAndPlay waits (bounded, user input held
    // back) until the media library has decided whether the file can be
    // played, so that its caller learns of a failure at once. Without it,
    // OpenAndPlay returns straight away and every failure comes through
    // `onOver`: a window that only offers a sound test must not freeze.
    explicit TMediaPlayer(bool waitForDecision);
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // Opens `path` (UTF-8), closing whatever was open, and starts playing.
    // `onOver` runs at most once, on the event loop, when the playback has
    // ended or failed; it may close the player. Returns the library's words
    // when the waiting player found the file unplayable (the player is then
    // closed and `onOver` never runs), nothing otherwise. Throws when the
    // player was closed while it waited.
    [[nodiscard]] std::optional<std::string> OpenAndPlay(const std::string& path,
                                                         std::function<void(TEnd)> onOver);
    // Stops and releases the file; nothing happens when none is open.
    void Close();
    bool IsOpen() const { return Player_ != nullptr; }

private:
    void Listen(std::function<void(TEnd)> onOver);
    void Over(TEnd end);

    bool WaitForDecision_;
    // Counts the opened files, so that a wait learns that its file was
    // closed (and maybe another opened) meanwhile.
    std::uint64_t Opened_ = 0;
    QMediaPlayer* Player_ = nullptr;
    QAudioOutput* Output_ = nullptr;
    std::function<void(TEnd)> OnOver_;
};

}  // namespace tokinoe
