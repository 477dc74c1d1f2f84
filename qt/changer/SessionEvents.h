// What the system tells a resident program outside of its own windows: that
// it is asked to end, that the machine woke from sleep, that the wall clock
// was set. Each arrives as a Qt signal on the event loop.
#pragma once

#include <QObject>

#include <memory>

namespace tokinoe {

class TSessionEvents : public QObject {
    Q_OBJECT
public:
    explicit TSessionEvents(QObject* parent = nullptr);
    ~TSessionEvents() override;

    // Call first thing in main(), before any thread exists: from then on the
    // termination signals are held for the event loop instead of killing the
    // process.
    static void CatchTerminationSignals();
    // Whether the connection to the display has broken: the display server
    // ended under us. False before the first TSessionEvents exists. Calls
    // no Qt, so it can answer while the program is ending.
    static bool DisplayGone();

Q_SIGNALS:
    void TerminationRequested(int signalNumber);
    void Resumed();
    // The wall clock moved by more than a minute against the monotonic one.
    void ClockJumped();

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe
