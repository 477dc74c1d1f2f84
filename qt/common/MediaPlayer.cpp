#include "qt/common/MediaPlayer.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <stdexcept>
#include <utility>

namespace tokinoe {

namespace {

// Longer than the media library takes to probe a local file; a decision that
// takes longer counts as playable, and a failure then still comes through
// `onOver`.
constexpr int DecisionWaitMs = 3000;

bool Decided(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia ||
           status == QMediaPlayer::InvalidMedia;
}

}  // namespace

TMediaPlayer::TMediaPlayer(bool waitForDecision) : WaitForDecision_(waitForDecision) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

std::optional<std::string> TMediaPlayer::OpenAndPlay(const std::string& path,
                                                     std::function<void(TEnd)> onOver)
{
    Close();
    // A player exists only while a file is open: the media framework's
    // memory is not held for the hours between two sounds.
    Player_ = new QMediaPlayer;
    Output_ = new QAudioOutput(Player_);
    Player_->setAudioOutput(Output_);
    const std::uint64_t opened = ++Opened_;
    // Without the wait a failure may already be told while the source is
    // being set, so the listener comes first.
    if (!WaitForDecision_)
        Listen(std::move(onOver));
    Player_->setSource(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
    if (WaitForDecision_) {
        // Whether the file can be played is told later, from the media
        // library's own threads; the caller needs it now.
        if (!Decided(Player_->mediaStatus()) && Player_->error() == QMediaPlayer::NoError) {
            QEventLoop wait;
            QTimer::singleShot(DecisionWaitMs, &wait, &QEventLoop::quit);
            QObject::connect(Player_, &QMediaPlayer::mediaStatusChanged, &wait,
                             [&wait](QMediaPlayer::MediaStatus status) {
                                 if (Decided(status))
                                     wait.quit();
                             });
            QObject::connect(Player_, &QMediaPlayer::errorOccurred, &wait, &QEventLoop::quit);
            // Clicks wait; a termination signal may close us meanwhile.
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (!Player_ || Opened_ != opened)
            throw std::runtime_error("音声ファイルを開いている間に終了しました");
        if (Player_->error() != QMediaPlayer::NoError ||
            Player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
            std::string detail = Player_->errorString().toStdString();
            Close();
            return detail;
        }
        // From here on a failure is told through `onOver`.
        Listen(std::move(onOver));
    } else if (!Player_ || Opened_ != opened) {
        return std::nullopt;  // told already, and closed by the listener
    }
    Player_->play();
    return std::nullopt;
}

void TMediaPlayer::Listen(std::function<void(TEnd)> onOver)
{
    OnOver_ = std::move(onOver);
    QObject::connect(Player_, &QMediaPlayer::mediaStatusChanged, Player_,
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia)
                             Over({});
                         else if (status == QMediaPlayer::InvalidMedia)
                             Over({true, Player_->errorString().toStdString()});
                     });
    QObject::connect(Player_, &QMediaPlayer::errorOccurred, Player_,
                     [this](QMediaPlayer::Error, const QString& text) {
                         Over({true, text.toStdString()});
                     });
}

void TMediaPlayer::Close()
{
    OnOver_ = nullptr;
    if (!Player_)
        return;
    Player_->disconnect();
    Player_->stop();
    // Close may run inside one of the player's own signals.
    Player_->deleteLater();
    Player_ = nullptr;
    Output_ = nullptr;
}

void TMediaPlayer::Over(TEnd end)
{
    // Tell once; the receiver decides whether to close.
    if (auto notify = std::exchange(OnOver_, nullptr))
        notify(std::move(end));
}

}  // namespace tokinoe
