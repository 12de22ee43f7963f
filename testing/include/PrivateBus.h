// A private session bus for the tests that put services on it, each in its
// own runtime folder.
#pragma once

#include "Harness.h"

#include <QDBusConnection>
#include <QFile>

namespace harness {

// A private session bus: no service on it can be started on demand, only
// those the test puts there.
class PrivateBus {
public:
    explicit PrivateBus(const RuntimeDir& runtime)
    {
        address_ = QStringLiteral("unix:path=") + runtime.file(QStringLiteral("bus"));
        QFile config(runtime.file(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        config.write(QStringLiteral("<busconfig><type>session</type><listen>%1</listen>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>")
                         .arg(address_)
                         .toUtf8());
        config.close();
        daemon_.start(Tool("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--config-file=") + config.fileName()},
                      CleanEnvironment(runtime));
        const QString socket = runtime.file(QStringLiteral("bus"));
        WaitUntil([&] { return QFile::exists(socket); }, 20000);
        name_ = QStringLiteral("fendral-test-bus-%1").arg(reinterpret_cast<quintptr>(this));
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(name_);
        daemon_.stop();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] QString address() const { return address_; }
    QDBusConnection connect() { return QDBusConnection::connectToBus(address_, name_); }

private:
    Child daemon_;
    QString address_;
    QString name_;
};

} // namespace harness
