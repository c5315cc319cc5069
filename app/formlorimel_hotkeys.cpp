// The main window's global hotkeys: the "HotKeys" table and its dispatch.
#include "app/formlorimel.h"
#include "platform/hotkeys.h"
#include "support/configurazione.h"

#include <array>

namespace {

const QString kPrefix = QStringLiteral("HK_");
// The value of a key that has no shortcut.
const QString kNoShortCut = QStringLiteral("Bogus");

enum class THotKeyAction { Play, Stop, Previous, Next, Pause, Escape };

struct THotKeyActionName {
    const char* text;
    THotKeyAction action;
};

// The action a component stands for, by the upper-cased text after the
// first "_" of its name.
constexpr std::array kHotKeyActions{
    THotKeyActionName{"PLAY", THotKeyAction::Play},
    THotKeyActionName{"STOP", THotKeyAction::Stop},
    THotKeyActionName{"PREVIOUS", THotKeyAction::Previous},
    THotKeyActionName{"NEXT", THotKeyAction::Next},
    THotKeyActionName{"PAUSE", THotKeyAction::Pause},
    THotKeyActionName{"ESC", THotKeyAction::Escape},
};

// The actions offered when the settings name none, so that a first start
// lists them in the options window, where a shortcut is given by pressing it.
constexpr std::array kDefaultHotKeyNames{"Play", "Pause", "Stop", "Next", "Previous"};

} // namespace

void TFormLorimel::ClearHotKeys() {
    for (const QString& line : std::as_const(HotKeyList)) {
        const QString name = kPrefix + line.section(QLatin1Char('='), 0, 0);
        const QList<THotKey*> found = findChildren<THotKey*>(name, Qt::FindDirectChildrenOnly);
        for (THotKey* hotKey : found) {
            // The full-screen ESC key belongs to full screen, not to the
            // table, even when the table has a key of the same name.
            if (hotKey != EscapeHotKey) {
                delete hotKey;
                break;
            }
        }
    }
    HotKeyList.clear();
}

void TFormLorimel::RegisterHotKeys() {
    ClearHotKeys();
    const QString section = QLatin1String(Settings::HotKeys);
    QStringList keys = ConfigReadSection(section);
    if (keys.isEmpty())
        for (const char* name : kDefaultHotKeyNames)
            keys.append(QLatin1String(name));
    for (const QString& key : std::as_const(keys)) {
        const QString value = ConfigReadString(section, key, kNoShortCut);
        if (value == kNoShortCut) {
            // A key without a shortcut needs no component.
            HotKeyList.append(key + QLatin1Char('='));
            continue;
        }
        auto* hotKey = new THotKey(*m_hotKeyBackend, this);
        hotKey->setObjectName(kPrefix + key);
        // A text that names no key leaves the component without a shortcut;
        // a key another program holds leaves it unregistered. Neither is
        // reported. A key that would be taken from every other program (a
        // letter alone, written by hand or by an older version) is not
        // caught either; the options window says why.
        const QKeySequence shortcut = HotKeyFromText(value);
        if (IsAllowedGlobalHotKey(shortcut))
            hotKey->setShortCut(shortcut);
        connect(hotKey, &THotKey::hotKey, this, &TFormLorimel::PlayerHotKey);
        hotKey->setEnabled(true);
        HotKeyList.append(key + QLatin1Char('=') + value);
    }
}

void TFormLorimel::PlayerHotKey(THotKey* hotKey) {
    if (!hotKey)
        return;
    const QString name = hotKey->objectName();
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return;
    const QString text = name.mid(underscore + 1).toUpper();
    for (const THotKeyActionName& entry : kHotKeyActions) {
        if (text != QLatin1String(entry.text))
            continue;
        switch (entry.action) {
        case THotKeyAction::Play:
            // One key plays and pauses: a track that plays or is paused
            // toggles the pause, anything else starts playing.
            if (Controller.EngineActive())
                Controller.PauseClick();
            else
                Controller.PlayClick();
            break;
        case THotKeyAction::Stop:
            Controller.StopClick();
            break;
        case THotKeyAction::Previous:
            Controller.PrevClick();
            break;
        case THotKeyAction::Next:
            Controller.NextClick();
            break;
        case THotKeyAction::Pause:
            Controller.PauseClick();
            break;
        case THotKeyAction::Escape:
            if (Controller.FullScreen)
                LeaveFullScreen();
            break;
        }
        return;
    }
}
