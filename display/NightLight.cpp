#include "NightLight.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <utility>

namespace displaycheck {

namespace {

// The properties of one interface, or nothing where the object does not
// answer in time.
std::optional<QVariantMap> Properties(QDBusConnection& bus, const QString& service,
                                      const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << interface;
    // No activation: a service that is not running is not started for this.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, NightLightTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant first = reply.arguments().first();
    if (!first.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    QVariantMap map;
    first.value<QDBusArgument>() >> map;
    return map;
}

std::optional<bool> Flag(const QVariantMap& map, const QString& name)
{
    const auto it = map.find(name);
    if (it == map.end() || it->typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return it->toBool();
}

std::optional<unsigned> Kelvin(const QVariantMap& map, const QString& name)
{
    const auto it = map.find(name);
    bool ok = false;
    const qlonglong value = it == map.end() ? 0 : it->toLongLong(&ok);
    if (!ok || value <= 0 || value > 100000) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

// Asked of the bus itself, with the same short timeout.
bool HasOwner(QDBusConnection& bus, const QString& service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << service;
    const QDBusMessage reply = bus.call(call, QDBus::Block, NightLightTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

} // namespace

NightLightFacts ReadNightLight()
{
    NightLightFacts facts;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return facts;
    }
    const QString gnome = QStringLiteral("org.gnome.SettingsDaemon.Color");
    if (HasOwner(bus, gnome)) {
        if (const auto map =
                Properties(bus, gnome, QStringLiteral("/org/gnome/SettingsDaemon/Color"), gnome)) {
            facts.gnomeActive = Flag(*map, QStringLiteral("NightLightActive"));
            if (facts.gnomeActive) {
                facts.gnomeTemperature = Kelvin(*map, QStringLiteral("Temperature"));
            }
        }
    }
    const QString kwin = QStringLiteral("org.kde.KWin");
    if (HasOwner(bus, kwin)) {
        // Plasma 6's object, then Plasma 5's.
        const std::pair<QString, QString> objects[] = {
            {QStringLiteral("/org/kde/KWin/NightLight"), QStringLiteral("org.kde.KWin.NightLight")},
            {QStringLiteral("/ColorCorrect"), QStringLiteral("org.kde.kwin.ColorCorrect")},
        };
        for (const auto& [path, interface] : objects) {
            const auto map = Properties(bus, kwin, path, interface);
            const auto running = map ? Flag(*map, QStringLiteral("running")) : std::nullopt;
            if (running) {
                facts.kwinRunning = running;
                facts.kwinTemperature = Kelvin(*map, QStringLiteral("currentTemperature"));
                break;
            }
        }
    }
    return facts;
}

} // namespace displaycheck
