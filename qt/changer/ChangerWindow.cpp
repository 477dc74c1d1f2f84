#include "qt/changer/ChangerWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <utility>

namespace tokinoe {

TMainForm::TMainForm(TSchedule schedule, TChangerServices services, QWidget* parent)
    : QWidget(parent), Services_(std::move(services)), Timer1_(this), Timer2_(this),
      ReloadDelay_(this), Watcher_(this), TrayIcon_(this),
      Changer_(std::move(schedule), *this,
               Services_.MakeSystemCalls ? Services_.MakeSystemCalls() : nullptr)
{
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8("壁紙変更"));

    Timer1_.setObjectName("Timer1");
    Timer1_.setSingleShot(true);
    // A coarse timer may fire up to 5% early: half a second before a
    // boundary, so that the cycle would still see the old minute.
    Timer1_.setTimerType(Qt::PreciseTimer);
    connect(&Timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    Timer2_.setObjectName("Timer2");
    Timer2_.setSingleShot(true);
    connect(&Timer2_, &QTimer::timeout, this, &TMainForm::Timer2Timer);

    ReloadDelay_.setSingleShot(true);
    connect(&ReloadDelay_, &QTimer::timeout, this, &TMainForm::ReloadIfChanged);
    const auto changed = [this] { Changer_.DataFileChanged(); };
    connect(&Watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&Watcher_, &QFileSystemWatcher::directoryChanged, this, changed);

    TrayIcon_.setObjectName("TrayIcon");
    TrayIcon_.setIcon(QIcon(":/tokinoe/tokinoe.png"));
    // Queued: a click may end the program and so remove the icon, which must
    // not happen inside the icon's own mouse handler.
    connect(&TrayIcon_, &QSystemTrayIcon::activated, this, &TMainForm::WMTrayIcon,
            Qt::QueuedConnection);

    // The icon's menu, "終了" alone, is for trays of the D-Bus kind
    // (StatusNotifierItem): they take the right click themselves and show
    // the menu the icon offers; without one some never tell the program
    // (their own menu, or an empty popup, shows instead). An XEmbed icon
    // reports the right press itself but would pop any menu up first: there
    // the icon keeps none. Only a D-Bus tray makes a platform menu of the
    // menu it is given (a menu that has one already it cannot export).
    // Qt settles the kind of tray when the icon is made, and the menu is
    // given before the icon shows, as hosts read it when the icon
    // registers with them.
    QuitAction_ = TrayMenu_.addAction(QString::fromUtf8("終了"));
    connect(QuitAction_, &QAction::triggered, this,
            [this] { Changer_.TrayClicked(TTrayClick::QuitItem); }, Qt::QueuedConnection);
    const QPlatformMenu* const ownMenu = TrayMenu_.platformMenu();
    TrayIcon_.setContextMenu(&TrayMenu_);
    if (TrayMenu_.platformMenu() == ownMenu)
        TrayIcon_.setContextMenu(nullptr);
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate(const std::string& instanceMarkerFailure)
{
    hide();
    Changer_.Start(instanceMarkerFailure);
}

void TMainForm::Timer1Timer()
{
    Changer_.TimerFired(TChangerTimer::Change);
}

void TMainForm::Timer2Timer()
{
    Changer_.TimerFired(TChangerTimer::EditorPoll);
}

void TMainForm::ReloadIfChanged()
{
    Changer_.TimerFired(TChangerTimer::Reload);
}

void TMainForm::WMTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        Changer_.TrayClicked(TTrayClick::Left);
        break;
    case QSystemTrayIcon::Context:
        Changer_.TrayClicked(TTrayClick::Right);
        break;
    default:
        break;
    }
}

bool TMainForm::MediaOpen() const
{
    return MediaPlayer1_ && MediaPlayer1_->IsOpen();
}

QTimer& TMainForm::TimerOf(TChangerTimer timer)
{
    switch (timer) {
    case TChangerTimer::Change:
        return Timer1_;
    case TChangerTimer::EditorPoll:
        return Timer2_;
    case TChangerTimer::Reload:
        break;
    }
    return ReloadDelay_;
}

void TMainForm::StartTimer(TChangerTimer timer, int ms)
{
    TimerOf(timer).start(ms);
}

void TMainForm::StopTimer(TChangerTimer timer)
{
    TimerOf(timer).stop();
}

void TMainForm::ShowTrayIcon(const std::string& tip)
{
    TrayIcon_.setToolTip(QString::fromStdString(tip));
    TrayIcon_.show();
}

void TMainForm::RemoveTrayIcon()
{
    TrayIcon_.hide();
}

void TMainForm::EnableQuitItem(bool enabled)
{
    QuitAction_->setEnabled(enabled);
}

void TMainForm::WatchDataFile(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    const QString folder = QFileInfo(file).absolutePath();
    if (!Watcher_.directories().contains(folder))
        Watcher_.addPath(folder);
    if (!Watcher_.files().contains(file) && QFileInfo::exists(file))
        Watcher_.addPath(file);
}

void TMainForm::ShowMessage(TMessageKind kind, const std::string& text)
{
    if (Services_.ShowMessage)
        Services_.ShowMessage(kind, text);
}

bool TMainForm::FocusOpenErrorBox(const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<QMessageBox*>(w);
        if (open && open->isVisible() && open->text() == text) {
            open->raise();
            return true;
        }
    }
    return false;
}

void TMainForm::Quit()
{
    Services_.Quit();
}

void TMainForm::StartEditor(const std::string& path)
{
    std::unique_ptr<TEditorProcess> editor = Services_.MakeEditorProcess();
    editor->Start(path);
    Editor_ = std::move(editor);
}

bool TMainForm::EditorEnded()
{
    if (Editor_ && !Editor_->HasEnded())
        return false;
    Editor_.reset();
    return true;
}

void TMainForm::PlaySound(const std::string& path)
{
    if (!MediaPlayer1_)
        MediaPlayer1_ = Services_.MakeMediaDevice();
    MediaPlayer1_->OpenAndPlay(path, [this](std::optional<TPlayError> failure) { Changer_.MediaOver(failure); });
}

void TMainForm::StopSound()
{
    if (MediaPlayer1_)
        MediaPlayer1_->Close();
}

std::vector<TRect> TMainForm::Screens()
{
    return Services_.Screens();
}

TTextPainter& TMainForm::TextPainter()
{
    return Painter_;
}

}  // namespace tokinoe
