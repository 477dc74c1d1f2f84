#include "changer/DesktopServices.h"

#include "platform/Autostart.h"
#include "platform/ExecutableFolder.h"
#include "platform/ShellOpen.h"
#include "platform/Wallpaper.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QUrl>

#include <stdexcept>

namespace tokinoe {

namespace {

class TQtMediaDevice final : public TMediaDevice {
public:
    ~TQtMediaDevice() override { Close(); }

    void OpenAndPlay(const std::string& path, std::function<void(QString)> onOver) override
    {
        Close();
        // A player exists only while a file is open: the media framework's
        // memory is not held for the hours between two sounds.
        Player_ = new QMediaPlayer;
        Output_ = new QAudioOutput(Player_);
        Player_->setAudioOutput(Output_);
        OnOver_ = std::move(onOver);
        QObject::connect(Player_, &QMediaPlayer::mediaStatusChanged, Player_,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 Over({});
                             else if (status == QMediaPlayer::InvalidMedia)
                                 Over(Player_->errorString());
                         });
        QObject::connect(Player_, &QMediaPlayer::errorOccurred, Player_,
                         [this](QMediaPlayer::Error, const QString& text) { Over(text); });
        Player_->setSource(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
        if (Player_->error() != QMediaPlayer::NoError) {
            const QString text = Player_->errorString();
            Close();
            throw std::runtime_error(text.toStdString());
        }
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
    void Over(const QString& failure)
    {
        // Tell once; the receiver closes the device.
        if (auto notify = std::exchange(OnOver_, nullptr))
            notify(failure);
    }

    QMediaPlayer* Player_ = nullptr;
    QAudioOutput* Output_ = nullptr;
    std::function<void(QString)> OnOver_;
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

void ShowBox(TMessageKind kind, const QString& text)
{
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QString::fromUtf8(ApplicationTitle), text, QMessageBox::Ok);
    box.exec();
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

QSize PrimaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw std::runtime_error("画面がありません");
    return screen->size() * screen->devicePixelRatio();
}

}  // namespace

TChangerServices DesktopServices()
{
    TChangerServices s;
    s.Clock = platform::LocalNow;
    s.CpuSampler = platform::SystemCpuSampler();
    s.SetWallpaper = platform::SetWallpaper;
    s.MakeMediaDevice = [] { return std::make_unique<TQtMediaDevice>(); };
    s.MakeEditorProcess = [] { return std::make_unique<TQtEditorProcess>(); };
    s.OpenAsShell = platform::OpenAsShell;
    s.RegisterAutostart = platform::RegisterAutostart;
    s.ScreenSize = PrimaryScreenSize;
    s.ShowMessage = ShowBox;
    s.Quit = QuitWithBoxes;
    s.ExecutablePath = platform::ExecutablePath();
    s.EditorFileName = TOKINOE_EDITOR_FILE_NAME;
    return s;
}

}  // namespace tokinoe
