#include "qt/changer/DesktopServices.h"

#include "compose/Composer.h"
#include "qt/common/QtTextPainter.h"

#include "platform/Autostart.h"
#include "platform/ExecutableFolder.h"
#include "platform/ShellOpen.h"
#include "platform/Wallpaper.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <stdexcept>

namespace tokinoe {

namespace {

class TQtMediaDevice final : public TMediaDevice {
public:
    ~TQtMediaDevice() override { Close(); }

    void OpenAndPlay(const std::string& path, std::function<void(std::string)> onOver) override
    {
        Close();
        // A player exists only while a file is open: the media framework's
        // memory is not held for the hours between two sounds.
        Player_ = new QMediaPlayer;
        Output_ = new QAudioOutput(Player_);
        Player_->setAudioOutput(Output_);
        Player_->setSource(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
        // Whether the file can be played is told later, from the media
        // library's own threads; the caller needs it now, to skip the
        // entry's program when the sound fails. The wait is bounded: a
        // decision that takes longer counts as playable, and a failure then
        // still comes through `onOver`.
        const QMediaPlayer* player = Player_;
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
        if (Player_ != player)
            throw std::runtime_error("音声ファイルを開いている間に終了しました");
        if (Player_->error() != QMediaPlayer::NoError ||
            Player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
            const QString detail = Player_->errorString();
            Close();
            throw TPlayError(path, detail.toStdString());
        }
        // From here on a failure is told through `onOver`.
        OnOver_ = std::move(onOver);
        QObject::connect(Player_, &QMediaPlayer::mediaStatusChanged, Player_,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 Over({});
                             else if (status == QMediaPlayer::InvalidMedia)
                                 Over(Player_->errorString().toStdString());
                         });
        QObject::connect(Player_, &QMediaPlayer::errorOccurred, Player_,
                         [this](QMediaPlayer::Error, const QString& text) { Over(text.toStdString()); });
        Player_->play();
    }

    void Close() override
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

    bool IsOpen() const override { return Player_ != nullptr; }

private:
    static constexpr int DecisionWaitMs = 3000;

    static bool Decided(QMediaPlayer::MediaStatus status)
    {
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia ||
               status == QMediaPlayer::InvalidMedia;
    }

    void Over(const std::string& failure)
    {
        // Tell once; the receiver closes the device.
        if (auto notify = std::exchange(OnOver_, nullptr))
            notify(failure);
    }

    QMediaPlayer* Player_ = nullptr;
    QAudioOutput* Output_ = nullptr;
    std::function<void(std::string)> OnOver_;
};

class TQtEditorProcess final : public TEditorProcess {
public:
    ~TQtEditorProcess() override
    {
        // Destroying a QProcess kills its program. An editor still open when
        // the changer ends keeps running, so that the user's edits are not
        // lost: its handle is left behind on purpose.
        if (Process_ && Process_->state() != QProcess::NotRunning)
            (void)Process_.release();
    }

    void Start(const std::string& path) override
    {
        Process_ = std::make_unique<QProcess>();
        Process_->setProgram(QString::fromUtf8(path.c_str()));
        // The editor writes to our outputs and reads our input: a pipe that
        // nobody reads would block it once full.
        Process_->setProcessChannelMode(QProcess::ForwardedChannels);
        Process_->setInputChannelMode(QProcess::ForwardedInputChannel);
        Process_->start();
        if (!Process_->waitForStarted(-1))
            throw std::runtime_error(Process_->errorString().toStdString());
    }

    bool HasEnded() override { return !Process_ || Process_->state() == QProcess::NotRunning; }

private:
    std::unique_ptr<QProcess> Process_;
};

// An error box leaves the changer working: it neither blocks the tray icon
// nor waits, so the timer runs on and a right click still ends the program.
// The same error coming again while its box is open opens no second box.
void ShowBox(TMessageKind kind, const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    if (kind == TMessageKind::Notice) {
        // The start-up notice comes before the editor starts, as it says.
        QMessageBox box(QMessageBox::Information, QString::fromUtf8(ApplicationTitle), text,
                        QMessageBox::Ok);
        box.exec();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<QMessageBox*>(w);
        if (open && open->isVisible() && open->text() == text) {
            open->raise();
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), text,
                                QMessageBox::Ok);
    box->setObjectName("ErrorBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// Ends the event loop, and before it every box that is open: a box runs a
// loop of its own, which quit() leaves running before the main loop has
// started (the boxes of the start-up), and the program would wait for its
// OK after it was told to end.
void QuitWithBoxes()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            box->reject();
    }
    QCoreApplication::quit();
}

std::vector<TRect> ScreenRects()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        throw std::runtime_error("画面がありません");
    std::vector<TRect> rects;
    const auto add = [&rects](const QScreen* screen) {
        const qreal ratio = screen->devicePixelRatio();
        const QRect r(screen->geometry().topLeft() * ratio, screen->size() * ratio);
        rects.push_back({r.x(), r.y(), r.width(), r.height()});
    };
    add(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            add(screen);
    return rects;
}

}  // namespace

TPicture ComposeScreenWithQt(const TWallEntry& entry, int year, int month, int day, int width,
                             int height, const std::string& previousFile)
{
    TQtTextPainter painter;
    const TComposeDate date{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                            static_cast<std::uint16_t>(day)};
    return ComposeCanvas(entry, date, width, height, previousFile, painter);
}

TChangerServices DesktopServices()
{
    TChangerServices s;
    s.Clock = platform::LocalNow;
    s.CpuSampler = platform::SystemCpuSampler();
    s.CanSetWallpaper = [] { return platform::CanSetWallpaper(); };
    s.SetWallpaper = [](const platform::TWallpaper& w) { return platform::SetWallpaper(w); };
    s.MakeMediaDevice = [] { return std::make_unique<TQtMediaDevice>(); };
    s.MakeEditorProcess = [] { return std::make_unique<TQtEditorProcess>(); };
    s.OpenAsShell = platform::OpenAsShell;
    s.RegisterAutostart = platform::RegisterAutostart;
    s.Screens = ScreenRects;
    s.ComposeScreen = ComposeScreenWithQt;
    s.ShowMessage = ShowBox;
    s.Quit = QuitWithBoxes;
    s.ExecutablePath = platform::LaunchCommand(platform::ExecutablePath(), TOKINOE_INSTALLED_COMMAND);
    s.EditorFileName = TOKINOE_EDITOR_FILE_NAME;
    return s;
}

}  // namespace tokinoe
