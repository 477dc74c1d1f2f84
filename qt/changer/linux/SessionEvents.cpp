// Termination signals through a self-pipe, resume from logind's
// PrepareForSleep on the system bus, and clock changes from a timerfd that
// the kernel cancels whenever the realtime clock is set. The display's end
// is read from the X connection's error state.
#include "qt/changer/SessionEvents.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tokinoe {

namespace {

int SignalPipe[2] = {-1, -1};
// Qt's connection to the X server, on the xcb platform only. It stays
// allocated while the process ends through exit(), as the application
// object that owns it is never destroyed then.
xcb_connection_t* XConnection = nullptr;
constexpr int CaughtSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

std::int64_t Millis(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr std::int64_t JumpThresholdMs = 60 * 1000;

}  // namespace

// Receives logind's signal; the D-Bus bridge needs a named slot.
class TSleepReceiver : public QObject {
    Q_OBJECT
public:
    explicit TSleepReceiver(TSessionEvents* events) : Events_(events) {}
public Q_SLOTS:
    void PrepareForSleep(bool starting)
    {
        if (!starting)
            Q_EMIT Events_->Resumed();
    }

private:
    TSessionEvents* Events_;
};

struct TSessionEvents::TImpl {
    std::unique_ptr<QSocketNotifier> SignalNotifier;
    std::unique_ptr<TSleepReceiver> Sleep;
    int ClockFd = -1;
    std::unique_ptr<QSocketNotifier> ClockNotifier;
    // Realtime minus monotonic when the watch was last armed: a set clock
    // shows as a change of this difference.
    std::int64_t Offset = 0;

    ~TImpl()
    {
        ClockNotifier.reset();
        if (ClockFd >= 0)
            ::close(ClockFd);
    }

    // A timer far in the future that never fires; its only use is to be
    // cancelled by the kernel when someone sets the clock.
    bool ArmClockWatch()
    {
        Offset = Millis(CLOCK_REALTIME) - Millis(CLOCK_MONOTONIC);
        itimerspec spec{};
        ::clock_gettime(CLOCK_REALTIME, &spec.it_value);
        spec.it_value.tv_sec += 365L * 24 * 3600;
        return ::timerfd_settime(ClockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec,
                                 nullptr) == 0;
    }
};

void TSessionEvents::CatchTerminationSignals()
{
    if (SignalPipe[0] >= 0 || ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : CaughtSignals)
        ::sigaction(number, &action, nullptr);
}

bool TSessionEvents::DisplayGone()
{
    return XConnection && xcb_connection_has_error(XConnection) != 0;
}

TSessionEvents::TSessionEvents(QObject* parent) : QObject(parent), Impl_(std::make_unique<TImpl>())
{
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        XConnection = x11->connection();

    if (SignalPipe[0] >= 0) {
        Impl_->SignalNotifier =
            std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        connect(Impl_->SignalNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            while (::read(SignalPipe[0], &byte, 1) == 1)
                Q_EMIT TerminationRequested(byte);
        });
    }

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        Impl_->Sleep = std::make_unique<TSleepReceiver>(this);
        system.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                       "org.freedesktop.login1.Manager", "PrepareForSleep", Impl_->Sleep.get(),
                       SLOT(PrepareForSleep(bool)));
    }

    Impl_->ClockFd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (Impl_->ClockFd >= 0 && Impl_->ArmClockWatch()) {
        Impl_->ClockNotifier =
            std::make_unique<QSocketNotifier>(Impl_->ClockFd, QSocketNotifier::Read);
        connect(Impl_->ClockNotifier.get(), &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            // ECANCELED: the clock was set. Anything else (the far timer ran
            // out after all) just re-arms.
            [[maybe_unused]] const ssize_t n = ::read(Impl_->ClockFd, &expirations, sizeof expirations);
            const std::int64_t before = Impl_->Offset;
            Impl_->ArmClockWatch();
            const std::int64_t moved = Impl_->Offset - before;
            if (moved > JumpThresholdMs || moved < -JumpThresholdMs)
                Q_EMIT ClockJumped();
        });
    }
}

TSessionEvents::~TSessionEvents() = default;

}  // namespace tokinoe

#include "SessionEvents.moc"
