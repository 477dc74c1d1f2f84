#include "qt/changer/DesktopServices.h"

#include "qt/common/MediaPlayer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>

#include <cstring>
#include <stdexcept>

namespace tokinoe {

namespace {

// The changer needs to know at once whether a sound plays, to skip the
// entry's program when it does not: the shared player waits for the media
// library's decision.
class TQtMediaDevice final : public TMediaDevice {
public:
    void OpenAndPlay(const std::string& path,
                     std::function<void(std::optional<TPlayError>)> onOver) override
    {
        if (auto failure = Player_.OpenAndPlay(path, [onOver = std::move(onOver)](TMediaPlayer::TEnd end) {
                // The media library has no codes to read: its own words are
                // the reason the box gives (none when it gave none).
                if (end.Failed)
                    onOver(TPlayError(end.Detail));
                else
                    onOver(std::nullopt);
            }))
            throw TPlayError(*failure);
    }
    void Close() override { Player_.Close(); }
    bool IsOpen() const override { return Player_.IsOpen(); }

private:
    TMediaPlayer Player_{true};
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
void ShowBox(TMessageKind kind, const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    if (kind == TMessageKind::Warning) {
        QMessageBox::warning(nullptr, QString::fromUtf8(ApplicationTitle), text);
        return;
    }
    if (kind == TMessageKind::Notice) {
        // The start-up notice comes before the editor starts, as it says.
        QMessageBox box(QMessageBox::Information, QString::fromUtf8(ApplicationTitle), text,
                        QMessageBox::Ok);
        box.exec();
        return;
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

TChangerServices DesktopServices()
{
    TChangerServices s;
    s.MakeMediaDevice = [] { return std::make_unique<TQtMediaDevice>(); };
    s.MakeEditorProcess = [] { return std::make_unique<TQtEditorProcess>(); };
    s.Screens = ScreenRects;
    s.ShowMessage = ShowBox;
    s.Quit = QuitWithBoxes;
    return s;
}

}  // namespace tokinoe
