#include "platform/hotkeys.h"

#include "platform/x11hotkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>

#include <algorithm>
#include <array>

TAppKeyHotKeyBackend::TAppKeyHotKeyBackend(QObject* parent) : IHotKeyBackend(parent) {}

TAppKeyHotKeyBackend::~TAppKeyHotKeyBackend() {
    if (!m_keys.isEmpty() && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TAppKeyHotKeyBackend::Register(const QKeySequence& key) {
    if (key.isEmpty() || key.count() != 1 || key[0].key() == Qt::Key_unknown ||
        !QCoreApplication::instance())
        return false;
    if (m_keys.isEmpty())
        QCoreApplication::instance()->installEventFilter(this);
    m_keys.append(key);
    return true;
}

void TAppKeyHotKeyBackend::Unregister(const QKeySequence& key) {
    if (!m_keys.removeOne(key))
        return;
    if (m_keys.isEmpty() && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TAppKeyHotKeyBackend::IsRegistered(const QKeySequence& key) const {
    return m_keys.contains(key);
}

namespace {

// Without a desktop-wide grab the keys are shared with the player's own
// windows, and those go first: a modal dialog (the options window taking a
// new shortcut, a message box) keeps every key, and a control that takes
// text (an edit box) keeps the keys that type.
bool KeyBelongsToFocus(const QKeyEvent& key) {
    if (QGuiApplication::modalWindow())
        return true;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QObject* focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

} // namespace

bool TAppKeyHotKeyBackend::eventFilter(QObject* watched, QEvent* e) {
    // Only the key presses sent to widgets count: the same press also
    // passes through the window that holds them, and it must fire once.
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (!key->isAutoRepeat()) {
            const QKeySequence pressed(key->keyCombination());
            if (m_keys.contains(pressed) && !KeyBelongsToFocus(*key)) {
                emit triggered(pressed);
                return true;
            }
        }
    }
    return IHotKeyBackend::eventFilter(watched, e);
}

THotKey::THotKey(IHotKeyBackend& backend, QObject* parent) : QObject(parent), m_backend(&backend) {
    connect(&backend, &QObject::destroyed, this, [this] { m_backend = nullptr; });
    connect(&backend, &IHotKeyBackend::triggered, this, [this](const QKeySequence& key) {
        if (m_enabled && m_registered && key == m_key)
            emit hotKey(this);
    });
}

THotKey::~THotKey() {
    if (m_registered && m_backend)
        m_backend->Unregister(m_key);
}

void THotKey::setShortCut(const QKeySequence& key) {
    if (m_registered && m_backend) {
        m_backend->Unregister(m_key);
        m_registered = false;
    }
    m_key = key;
    Apply();
}

void THotKey::setEnabled(bool enabled) {
    m_enabled = enabled;
    Apply();
}

void THotKey::Apply() {
    if (!m_backend)
        return;
    if (m_enabled && !m_registered)
        m_registered = m_backend->Register(m_key);
    else if (!m_enabled && m_registered) {
        m_backend->Unregister(m_key);
        m_registered = false;
    }
}

QKeySequence HotKeyFromText(const QString& text) {
    const QKeySequence parsed =
        QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    if (parsed.isEmpty() || parsed[0].key() == Qt::Key_unknown)
        return {};
    return QKeySequence(parsed[0]);
}

namespace {

constexpr std::array kMediaKeys{
    Qt::Key_MediaPlay,  Qt::Key_MediaStop,  Qt::Key_MediaPrevious,
    Qt::Key_MediaNext,  Qt::Key_MediaPause, Qt::Key_MediaTogglePlayPause,
    Qt::Key_VolumeDown, Qt::Key_VolumeMute, Qt::Key_VolumeUp,
};
constexpr int kFunctionKeyCount = 35;

} // namespace

bool IsFunctionOrMediaKey(int key) {
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeyCount)
        return true;
    return std::find(kMediaKeys.begin(), kMediaKeys.end(), key) != kMediaKeys.end();
}

bool IsAllowedGlobalHotKey(const QKeySequence& key) {
    if (key.isEmpty() || key[0].key() == Qt::Key_unknown)
        return false;
    const QKeyCombination combination = key[0];
    constexpr Qt::KeyboardModifiers guards =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return (combination.keyboardModifiers() & guards) || IsFunctionOrMediaKey(combination.key());
}

IHotKeyBackend* MakeHotKeyBackend(QObject* parent) {
#if QT_CONFIG(xcb)
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (xcb_connection_t* connection = x11->connection())
                return new TX11HotKeyBackend(connection, parent);
    }
#endif
    // No X11 connection (Wayland, offscreen): nothing is grabbed for the
    // whole desktop, but the keys still work while a player window has the
    // focus, so that ESC ends full screen there as well.
    return new TAppKeyHotKeyBackend(parent);
}
