#pragma once
// System-wide keyboard shortcuts behind one small interface, so that the
// windows that need one (the full-screen ESC key, the hotkey table) do not
// care how the key is caught.
//
// On X11 the keys are grabbed on the root window (platform/x11hotkeys.h):
// they reach the player whichever program has the keyboard focus, and a key
// another program holds stays unregistered. Where no X11 connection exists
// (Wayland, offscreen) nothing can be grabbed for the whole desktop; there
// the keys are caught by an application-wide event filter instead, so they
// work at least while a window of the player has the focus (the full-screen
// ESC key above all); a modal dialog and the typing keys of an edit box keep
// their keys.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class IHotKeyBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IHotKeyBackend() override = default;

    // Starts catching the key; false when it cannot be caught (an empty
    // sequence, or one another program holds). A key registered twice (two
    // components with one shortcut) is caught once and stays caught until
    // each registration is undone.
    virtual bool Register(const QKeySequence& key) = 0;
    // Undoes one registration of the key; a key that is not registered is
    // ignored.
    virtual void Unregister(const QKeySequence& key) = 0;
    virtual bool IsRegistered(const QKeySequence& key) const = 0;

signals:
    void triggered(const QKeySequence& key);
};

// Catches registered keys pressed in any window of the application; the key
// press is consumed (it does not reach the focused control).
class TAppKeyHotKeyBackend : public IHotKeyBackend {
    Q_OBJECT
public:
    explicit TAppKeyHotKeyBackend(QObject* parent = nullptr);
    ~TAppKeyHotKeyBackend() override;

    bool Register(const QKeySequence& key) override;
    void Unregister(const QKeySequence& key) override;
    bool IsRegistered(const QKeySequence& key) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // One entry per registration.
    QList<QKeySequence> m_keys;
};

// The shortcut a settings text names ("Ctrl+Alt+P", "Esc"; the first key
// when it names several); empty when the text names no key.
QKeySequence HotKeyFromText(const QString& text);

// The keys that may be caught for the whole desktop without Ctrl, Alt or
// the logo key: the function keys and the media keys.
bool IsFunctionOrMediaKey(int key);

// Whether a shortcut of the hotkey table may be caught for the whole
// desktop: one with Ctrl, Alt or the logo key (Meta), or a function or
// media key (with or without Shift). Any other key on its own, a letter, a
// digit or the space bar above all, would be taken from every other
// program while the player runs.
bool IsAllowedGlobalHotKey(const QKeySequence& key);

// The backend for this session: keys grabbed on the X11 root window when the
// program runs on X11 with a connection, caught inside the application
// elsewhere.
IHotKeyBackend* MakeHotKeyBackend(QObject* parent);

// One global hotkey: a named component with a shortcut that is caught by
// the backend while it is enabled.
class THotKey : public QObject {
    Q_OBJECT
public:
    THotKey(IHotKeyBackend& backend, QObject* parent = nullptr);
    ~THotKey() override;

    QKeySequence ShortCut() const { return m_key; }
    void setShortCut(const QKeySequence& key);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    // The shortcut was pressed while enabled.
    void hotKey(THotKey* sender);

private:
    void Apply();

    // The backend may go first when both belong to one window.
    IHotKeyBackend* m_backend;
    QKeySequence m_key;
    bool m_enabled = false;
    bool m_registered = false;
};
