// The application object: one per process, around the one window. Every
// error that leaves an event handler ends up in HandleException, which shows
// it in an error box; the program then carries on.
#pragma once

#include "DoubleClickRule.h"
#include "ErrorBox.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>

// An error that is reported by showing nothing.
class EAbort : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "Operation aborted"; }
};

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Qt is given the program name only: the command line is not Qt's to read.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The program file's name, for captions (see ApplicationTitleFromPath).
    [[nodiscard]] QString Title() const { return title_; }

    // Reports the exception being handled; call from a catch block. Never throws.
    void HandleException(QObject* sender) noexcept;
    // Shows an error box with the message and waits until it is closed.
    // `typed` is the span of the message the user typed.
    void ShowException(const QString& message, TypedSpan typed = {});

    // Last-resort guard: an exception that escaped a handler's own guard.
    // Also where every press enters, for the double-click rule.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TypeAhead;

    QString title_;
    std::unique_ptr<TypeAhead> typeAhead_;
    DoubleClickRule doubleClicks_;
};

// Runs an event's handler inside its own guard: an error it raises is
// reported and goes no further.
template <typename Handler> void Guarded(QObject* sender, Handler&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
            app->HandleException(sender);
        }
    }
}

// "/usr/bin/FENDRAL.BIN" gives "Fendral": the name after the last "/", cut
// at its first ".", every character but the first lower-cased.
QString ApplicationTitleFromPath(const QString& path);

// The running program file's full path.
QString RunningProgramPath();

// The error box's text: a full stop is added unless the message is empty or
// ends in a character at or below "." (46).
QString ErrorBoxText(const QString& message);
