#include "support/accessible_desktop.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace vm::testing {

namespace {

constexpr int kCallTimeoutMs = 5000;
constexpr uint kStateFocused = 12;
constexpr uint kStateShowing = 25;
const QString kRootPath = "/org/a11y/atspi/accessible/root";
const QString kAccessible = "org.a11y.atspi.Accessible";

struct Reference {
    QString service;
    QString path;
};

QDBusMessage call(QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method,
                  const QList<QVariant>& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

QVariant firstAnswer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().front();
}

std::vector<Reference> children(QDBusConnection& bus, const Reference& of) {
    std::vector<Reference> found;
    const QVariant answer = firstAnswer(call(bus, of.service, of.path, kAccessible, "GetChildren"));
    if (!answer.canConvert<QDBusArgument>())
        return found;
    const QDBusArgument list = answer.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.push_back({service, path.path()});
    }
    list.endArray();
    return found;
}

std::vector<uint> states(QDBusConnection& bus, const Reference& of) {
    const QVariant answer = firstAnswer(call(bus, of.service, of.path, kAccessible, "GetState"));
    std::vector<uint> words;
    if (answer.canConvert<QDBusArgument>()) {
        const QDBusArgument list = answer.value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            uint word = 0;
            list >> word;
            words.push_back(word);
        }
        list.endArray();
    } else {
        for (uint word : answer.value<QList<uint>>())
            words.push_back(word);
    }
    return words;
}

bool hasState(const std::vector<uint>& words, uint state) {
    const size_t word = state / 32;
    return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

QRect extents(QDBusConnection& bus, const Reference& of) {
    const QVariant answer = firstAnswer(call(bus, of.service, of.path, "org.a11y.atspi.Component",
                                             "GetExtents", {QVariant::fromValue(uint(0))}));
    if (!answer.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument box = answer.value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    box.beginStructure();
    box >> x >> y >> w >> h;
    box.endStructure();
    return QRect(x, y, w, h);
}

void collect(QDBusConnection& bus, const Reference& of, int depth,
             std::vector<AccessibleElement>& into) {
    const std::vector<uint> words = states(bus, of);
    if (!hasState(words, kStateShowing))
        return;
    AccessibleElement element;
    element.depth = depth;
    element.focused = hasState(words, kStateFocused);
    // One property at a time: Qt's adaptor reads a property name from every Properties
    // call, and a GetAll (which has none) crashes the application it asks.
    const auto property = [&](const QString& name) {
        return firstAnswer(call(bus, of.service, of.path, "org.freedesktop.DBus.Properties", "Get",
                                {kAccessible, name}))
            .value<QDBusVariant>()
            .variant()
            .toString();
    };
    element.name = property("Name");
    element.description = property("Description");
    element.role =
        firstAnswer(call(bus, of.service, of.path, kAccessible, "GetRoleName")).toString();
    element.extents = extents(bus, of);
    into.push_back(element);
    for (const Reference& child : children(bus, of))
        collect(bus, child, depth + 1, into);
}

}  // namespace

AccessibilityBus::AccessibilityBus(const std::filesystem::path& runtimeFolder)
    : session_({{"DISPLAY", std::nullopt},
                {"XDG_RUNTIME_DIR", runtimeFolder.string()},
                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}),
      connectionName_(QUuid::createUuid().toString()) {
    if (session_.address().empty()) {
        error_ = "the session bus did not start";
        return;
    }
    QDBusConnection session = QDBusConnection::connectToBus(
        QString::fromStdString(session_.address()), connectionName_ + "-session");
    // Asking for the address starts the bus launcher, as a desktop session does at login.
    const QVariant address =
        firstAnswer(call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    QDBusConnection::disconnectFromBus(connectionName_ + "-session");
    if (address.toString().isEmpty()) {
        error_ = "the accessibility bus launcher did not answer";
        return;
    }
    bus_ = QDBusConnection::connectToBus(address.toString(), connectionName_);
    if (!bus_->isConnected())
        error_ = "the accessibility bus refused a connection: " + bus_->lastError().message();
}

AccessibilityBus::~AccessibilityBus() {
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

std::vector<AccessibleElement> AccessibilityBus::showing(qint64 pid) {
    std::vector<AccessibleElement> elements;
    if (!bus_ || !bus_->isConnected())
        return elements;
    QDBusConnection& bus = *bus_;
    for (const Reference& application : children(bus, {"org.a11y.atspi.Registry", kRootPath})) {
        const QDBusReply<uint> owner = bus.interface()->servicePid(application.service);
        if (!owner.isValid() || qint64(owner.value()) != pid)
            continue;
        for (const Reference& window : children(bus, application))
            collect(bus, window, 0, elements);
    }
    return elements;
}

QString describe(const std::vector<AccessibleElement>& elements) {
    QString text;
    for (const AccessibleElement& e : elements) {
        text += QString(e.depth * 2, ' ') + e.role + " \"" + e.name + "\"";
        if (!e.description.isEmpty())
            text += " (" + e.description + ")";
        text += QString(" [%1,%2 %3\u00D7%4]%5\n")
                    .arg(e.extents.x())
                    .arg(e.extents.y())
                    .arg(e.extents.width())
                    .arg(e.extents.height())
                    .arg(e.focused ? " focused" : "");
    }
    return text;
}

}  // namespace vm::testing
