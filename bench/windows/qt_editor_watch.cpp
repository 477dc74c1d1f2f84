// The Linux editor's side of editor-figures.sh: a library preloaded into
// TokinoeEditer (LD_PRELOAD) that writes, to the file named by
// TOKINOE_EDITOR_WATCH, what the editor does and when (the wall clock in ms,
// so that the script's own start time compares), one line each:
//   shown FORM T        the window SetForm or TestForm is being shown (its
//                       show event: the editor has asked for it)
//   ready FORM T        the event loop took up work again after that
//   rect NAME X Y W H   where a control to click is on the screen, after
//                       ready: Image1 of the strip's Panel1, SpeedButtonTest,
//                       and the preview's SpeedButton4 (one day forward)
//   press T / release T the left button as the editor receives it
//   done T LABEL        the event loop took up work again after the release
//                       (the handler has returned); LABEL is LabelN's text
//                       or, while the preview shows, its Label1's
//   painted T           the event loop took up work again after a widget
//                       painted, from a show or a release to the next press
//                       (the last such line is when the screen was brought
//                       up to date)
// It changes nothing in the editor: an application event filter and events
// posted to an object of its own.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

class TWatch final : public QObject {
public:
    explicit TWatch(int fd) : Fd_(fd) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!receiver->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(receiver);
        switch (event->type()) {
        case QEvent::Show:
            if (widget->isWindow() && IsForm(widget)) {
                Line("shown " + Name(widget) + " " + Time(Now()));
                QCoreApplication::postEvent(this, new TMarker(TMarker::Ready, widget));
                Painting_ = true;
            }
            break;
        case QEvent::Paint:
            if (Painting_)
                QCoreApplication::postEvent(this, new TMarker(TMarker::Painted, widget->window()));
            break;
        case QEvent::MouseButtonPress:
            if (!Pressed_) {
                Pressed_ = true;
                Painting_ = false;
                Line("press " + Time(Now()));
            }
            break;
        case QEvent::MouseButtonRelease:
            if (Pressed_) {
                Pressed_ = false;
                Line("release " + Time(Now()));
                Painting_ = true;
                QCoreApplication::postEvent(this, new TMarker(TMarker::Done, widget->window()));
            }
            break;
        default:
            break;
        }
        return false;
    }

    void customEvent(QEvent* event) override
    {
        const auto* marker = static_cast<TMarker*>(event);
        const double at = Now();
        QWidget* form = marker->Form;
        if (marker->Kind == TMarker::Painted) {
            Line("painted " + Time(at));
        } else if (marker->Kind == TMarker::Ready) {
            Line("ready " + Name(form) + " " + Time(at));
            if (Name(form) == "SetForm") {
                if (QWidget* panel = form->findChild<QWidget*>(QStringLiteral("Panel1")))
                    Rect(panel->findChild<QWidget*>(QStringLiteral("Image1")));
                Rect(form->findChild<QWidget*>(QStringLiteral("SpeedButtonTest")));
            } else {
                Rect(form->findChild<QWidget*>(QStringLiteral("SpeedButton4")));
            }
        } else {
            // The preview is a child of the main window: the label of the
            // window that took the click.
            const char* label = Name(form) == "TestForm" ? "Label1" : "LabelN";
            const auto* text = form->findChild<QLabel*>(QString::fromLatin1(label));
            Line("done " + Time(at) + " " + (text ? text->text().toStdString() : std::string("?")));
        }
    }

private:
    struct TMarker final : QEvent {
        enum TKind { Ready, Done, Painted };
        TMarker(TKind kind, QWidget* form) : QEvent(QEvent::User), Kind(kind), Form(form) {}
        TKind Kind;
        QWidget* Form;
    };

    static std::string Name(const QObject* o) { return o->objectName().toStdString(); }
    static bool IsForm(const QObject* o) { return Name(o) == "SetForm" || Name(o) == "TestForm"; }
    static std::string Time(double ms)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", ms);
        return text;
    }

    void Rect(const QWidget* w)
    {
        if (!w)
            return;
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        Line("rect " + Name(w) + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
             std::to_string(w->width()) + " " + std::to_string(w->height()));
    }

    void Line(std::string line)
    {
        line += '\n';
        if (write(Fd_, line.data(), line.size()) < 0)
            std::perror("qt_editor_watch");
    }

    int Fd_;
    bool Pressed_ = false;
    bool Painting_ = false;
};

void Install()
{
    const char* path = std::getenv("TOKINOE_EDITOR_WATCH");
    if (!path || !*path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path);
        return;
    }
    QCoreApplication::instance()->installEventFilter(new TWatch(fd));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
