#include "capture/global_hot_key.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>

#include "platform/x11/application_connection.h"
#include "platform/x11/key_grab.h"

namespace vm {

namespace {

constexpr uint32_t kKeysymR = 0x72;
constexpr uint32_t kKeysymP = 0x70;
constexpr uint32_t kKeysymReturn = 0xff0d;
constexpr uint32_t kKeysymKeypadEnter = 0xff8d;
constexpr uint32_t kKeysymEscape = 0xff1b;

// The one filter on the application's connection; it offers each key press to the
// registered keys in turn until one takes it.
class HotKeyFilter : public QAbstractNativeEventFilter {
  public:
    static HotKeyFilter& shared() {
        static HotKeyFilter* filter = [] {
            auto* f = new HotKeyFilter;
            QCoreApplication::instance()->installNativeEventFilter(f);
            return f;
        }();
        return *filter;
    }
    void add(GlobalHotKey* key) { keys_.push_back(key); }
    void remove(GlobalHotKey* key) { std::erase(keys_, key); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        for (GlobalHotKey* key : keys_) {
            if (key->deliver(message))
                return true;
        }
        return false;
    }

  private:
    std::vector<GlobalHotKey*> keys_;
};

}  // namespace

std::unique_ptr<GlobalHotKey> GlobalHotKey::make(uint32_t keysym, uint16_t modifiers, uint32_t id,
                                                 std::function<void()> onFire) {
    xcb_connection_t* connection = x11::applicationConnection();
    if (!connection)
        return nullptr;
    auto grab = x11::KeyGrab::grab(connection, keysym, modifiers);
    if (!grab)
        return nullptr;
    return std::unique_ptr<GlobalHotKey>(new GlobalHotKey(std::move(grab), id, std::move(onFire)));
}

GlobalHotKey::GlobalHotKey(std::unique_ptr<x11::KeyGrab> grab, uint32_t id,
                           std::function<void()> onFire)
    : grab_(std::move(grab)),
      id_(id),
      onFire_(std::make_shared<std::function<void()>>(std::move(onFire))) {
    HotKeyFilter::shared().add(this);
}

GlobalHotKey::~GlobalHotKey() {
    HotKeyFilter::shared().remove(this);
}

bool GlobalHotKey::deliver(const void* event) {
    if (!grab_->isPress(event))
        return false;
    // The queued job keeps the action alive even if this key is released before it runs.
    std::shared_ptr<std::function<void()>> action = onFire_;
    QMetaObject::invokeMethod(
        qApp, [action] { (*action)(); }, Qt::QueuedConnection);
    return true;
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::defaultRecordHotKey(std::function<void()> onFire) {
    return make(kKeysymR, x11::kControlMask | x11::kAltMask, record, std::move(onFire));
}

std::unique_ptr<GlobalHotKey> GlobalHotKey::defaultTeleprompterHotKey(
    std::function<void()> onFire) {
    return make(kKeysymP, x11::kControlMask | x11::kAltMask, teleprompter, std::move(onFire));
}

std::vector<std::unique_ptr<GlobalHotKey>> GlobalHotKey::pickerHotKeys(
    std::function<void()> onStart, std::function<void()> onCancel) {
    std::vector<std::unique_ptr<GlobalHotKey>> keys;
    if (auto k = make(kKeysymReturn, 0, pickerReturn, onStart))
        keys.push_back(std::move(k));
    if (auto k = make(kKeysymKeypadEnter, 0, pickerEnter, onStart))
        keys.push_back(std::move(k));
    if (auto k = make(kKeysymEscape, 0, pickerEscape, std::move(onCancel)))
        keys.push_back(std::move(k));
    return keys;
}

}  // namespace vm
