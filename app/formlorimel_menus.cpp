// The main window's menus and tray icon: the play menu (also the tray's),
// the window menu, the title menu, the volume and track submenus, the
// recent playlists, and hiding into the tray and coming back.
#include "app/formlorimel.h"
#include "app/menustyle.h"
#include "app/ripperhost.h"
#include "app/trayquarters.h"
#include "app/volumecontrol.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/messages.h"
#include "toolkit/mru.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Milliseconds that the current-track balloon asks to stay on screen. PopupCorrenteClick passes
// this value to showMessage.
constexpr int kBalloonMs = 4000;

} // namespace

void TFormLorimel::BuildMenus() {
    // The items are made with the window (the settings, the language and
    // the player's state reach them from the start); the menus that show
    // them only when first wanted, after the window's first picture.
    auto item = [this](const char* name, const char* caption, int tag) {
        // Create gives each item its object name. The tag holds one of the MenuImage values, and
        // the menus that MakeOwnerDrawn prepares later read it.
        auto* action = Create<TMenuItem>(QLatin1String(name), this);
        action->setCaption(QString::fromUtf8(caption));
        action->setTag(tag);
        return action;
    };

    PopupTracce = item("PopupTracce", "Tracce", MenuImagePlay);
    PopupPlaylist = item("PopupPlaylist", "Playlist", MenuImagePlaylist);
    PopupVolume = item("PopupVolume", "Volume", MenuImageVolume);
    // The group is parented to the window, so it lives as long as the volume items it holds.
    // Checking one item unchecks the others.
    auto* volumeGroup = new QActionGroup(this);
    // Choosing the checked item again unchecks it, as a toggle does.
    volumeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const QStringList captions = VolumeItemCaptions();
    for (const QString& caption : captions) {
        // The object name is the caption with its last character dropped, placed after
        // "PopupVolume". Each caption therefore gives its own name as long as the captions differ
        // in more than their last character.
        const QString name = QStringLiteral("PopupVolume") + caption.chopped(1);
        auto* v = Create<TMenuItem>(name, this);
        v->setCaption(caption);
        v->setTag(MenuImageNone);
        v->setCheckable(true);
        volumeGroup->addAction(v);
        VolumeItems << v;
        // The lambda captures the item itself, so VolumeItemClick can turn that item's caption
        // back into a volume.
        connect(v, &QAction::triggered, this, [this, v] { VolumeItemClick(v); });
    }
    // VolumeItemCaptions must return at least one caption, because first() needs a non-empty list.
    // The starting check is corrected by PlayMenuPopup each time the play menu opens.
    VolumeItems.first()->setChecked(true);
    PopupPlay = item("PopupPlay", "Play", MenuImagePlay);
    PopupPrev = item("PopupPrev", "Prev", MenuImagePrev);
    PopupNext = item("PopupNext", "Next", MenuImageNext);
    PopupPause = item("PopupPause", "Pause", MenuImagePause);
    PopupStop = item("PopupStop", "Stop", MenuImageStop);
    PopupAdd = item("PopupAdd", "Aggiungi", MenuImageAdd);
    PopupCorrente = item("PopupCorrente", "Attuale", MenuImagePlay);
    PopupTray1 = item("PopupTray1", "Nascondi", MenuImageHide);
    PopupExit = item("PopupExit", "Exit", MenuImageExit);

    PopupCambiaColori = item("PopupCambiaColori", "Cambia Colori", MenuImageColors);
    PopupOpzioni = item("PopupOpzioni", "Opzioni", MenuImageOptions);
    PopupRipper = item("PopupRipper", "Acquisisci CD", MenuImageCdRipper);
    PopupRegistratore = item("PopupRegistratore", "Registratore", MenuImageRecorder);
    PopupTray2 = item("PopupTray2", "Nascondi", MenuImageHide);
    PopupEsci = item("PopupEsci", "Esci", MenuImageExit);

    PopVisualizzaNomeTraccia =
        item("PopVisualizzaNomeTraccia", "Visualizza nome traccia", MenuImagePlay);
    PopVisualizzaNomeFile = item("PopVisualizzaNomeFile", "Visualizza nome file", MenuImagePlay);

    BuildEqualizerCommands();

    // The recent-playlists manager is made here, but it only gets its menu in EnsureMenus, once
    // the menus exist.
    MRUManager = Create<TMRUManager>(QStringLiteral("MRUManager"), this);
    MRUManager->setFormPlacement(FormPlacement);
    connect(MRUManager, &TMRUManager::click, this, &TFormLorimel::MRUManagerClick);

    connect(PopupPlay, &QAction::triggered, this, [this] { Controller.PlayClick(); });
    connect(PopupPrev, &QAction::triggered, this, [this] { Controller.PrevClick(); });
    connect(PopupNext, &QAction::triggered, this, [this] { Controller.NextClick(); });
    connect(PopupPause, &QAction::triggered, this, [this] { Controller.PauseClick(); });
    connect(PopupStop, &QAction::triggered, this, [this] { Controller.StopClick(); });
    connect(PopupAdd, &QAction::triggered, this, &TFormLorimel::PopupAddClick);
    connect(PopupCorrente, &QAction::triggered, this, &TFormLorimel::PopupCorrenteClick);
    // Both hide items share one handler. The handler decides between hiding and showing by the
    // caption the item carries at that moment.
    connect(PopupTray1, &QAction::triggered, this, [this] { PopupTray1Click(PopupTray1); });
    connect(PopupTray2, &QAction::triggered, this, [this] { PopupTray1Click(PopupTray2); });
    // Both exit items close the window, so quitting goes through the window's normal close path.
    connect(PopupExit, &QAction::triggered, this, &QWidget::close);
    connect(PopupEsci, &QAction::triggered, this, &QWidget::close);
    connect(PopupCambiaColori, &QAction::triggered, this, &TFormLorimel::PopupCambiaColoriClick);
    connect(PopupOpzioni, &QAction::triggered, this, &TFormLorimel::PopupOpzioniClick);
    connect(PopupRipper, &QAction::triggered, this, &TFormLorimel::StartCdRipper);
    connect(PopupRegistratore, &QAction::triggered, this, &TFormLorimel::PopupRegistratoreClick);
    // Each item shows what its caption says.
    connect(PopVisualizzaNomeTraccia, &QAction::triggered, this, [this] {
        Controller.ShowFileNames = false;
        Controller.ShowCurrentTitle();
    });
    connect(PopVisualizzaNomeFile, &QAction::triggered, this, [this] {
        Controller.ShowFileNames = true;
        Controller.ShowCurrentTitle();
    });
}

void TFormLorimel::EnsureMenus() {
    // Every path that needs a menu calls this first: BuildTray, PlayMenuPopup, PopupAt and
    // contextMenuEvent. The flag makes every call after the first one do nothing.
    if (m_menusMade)
        return;
    m_menusMade = true;
    auto menu = [this](const char* name, std::initializer_list<QAction*> items) {
        auto* m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        for (QAction* a : items) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
        return m;
    };
    auto submenu = [this](TMenuItem* owner) {
        auto* m = new QMenu(this);
        // Giving the item a menu turns it into a submenu entry of whichever menu it is added to.
        owner->setMenu(m);
        return m;
    };
    // A null item is a separator.
    PlayMenu = menu("PlayMenu", {PopupTracce, PopupPlaylist, nullptr, PopupVolume, nullptr,
                                 PopupPlay, PopupPrev, PopupNext, PopupPause, PopupStop, nullptr,
                                 PopupAdd, PopupCorrente, nullptr, PopupTray1, PopupExit});
    // The track submenu starts empty and is refilled by PlayMenuPopup each time the play menu is
    // about to show.
    TracceMenu = submenu(PopupTracce);
    RecentMenu = submenu(PopupPlaylist);
    // The volume submenu reuses the checkable items made in BuildMenus, so their group and
    // connections carry over.
    VolumeMenu = submenu(PopupVolume);
    for (TMenuItem* v : std::as_const(VolumeItems))
        VolumeMenu->addAction(v);
    ConfigMenu = menu("ConfigMenu", {PopupCambiaColori, PopupOpzioni, PopupRipper,
                                     PopupRegistratore, PopupEqualizzatore, PopupTray2, PopupEsci});
    TitleMenu = menu("TitleMenu", {PopVisualizzaNomeTraccia, PopVisualizzaNomeFile});
    // Only the three top-level menus are passed to MakeOwnerDrawn here. The submenus made by
    // submenu() are not.
    for (QMenu* m : {PlayMenu, ConfigMenu, TitleMenu})
        MakeOwnerDrawn(m);
    MRUManager->setRecentMenu(RecentMenu);
    // The same play menu is the tray's context menu. Opening it from either place refreshes the
    // track list and the volume check.
    connect(PlayMenu, &QMenu::aboutToShow, this, &TFormLorimel::PlayMenuPopup);
}

void TFormLorimel::BuildTray() {
    // The tray's context menu is the play menu, so the menus must exist before the icon can take
    // it.
    EnsureMenus();
    CoolTrayIcon = new QSystemTrayIcon(TrayIconImage(TrayIconNormal), this);
    CoolTrayIcon->setObjectName(QStringLiteral("CoolTrayIcon"));
    CoolTrayIcon->setToolTip(m_trayHint);
    CoolTrayIcon->setContextMenu(PlayMenu);
    // A single click waits out the double-click time, so that a double click
    // restores the window without also running the command under the cursor.
    m_trayClickTimer = new QTimer(this);
    // Single-shot, so that one click runs exactly one command when the double-click time ends.
    m_trayClickTimer->setSingleShot(true);
    connect(m_trayClickTimer, &QTimer::timeout, this, [this] {
        const QRect where = CoolTrayIcon->geometry();
        if (where.isEmpty()) {
            // Without the icon's place a click is a play/pause toggle: a
            // paused track resumes instead of starting over.
            TrayIconCommand(TrayIconWithoutGeometry(Controller.EngineActive()));
            return;
        }
        // TrayIconForCursor picks the command from where the cursor sits inside the icon's
        // rectangle. It also takes whether the engine is playing.
        TrayIconCommand(TrayIconForCursor(where, QCursor::pos(), Controller.EnginePlaying()));
    });
    connect(CoolTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    // This flag is set by a double click that arrived with no click pending. The
                    // Trigger that follows such a double click is dropped once here.
                    if (IgnoreNextTrayClick) {
                        IgnoreNextTrayClick = false;
                        return;
                    }
                    // Starting the timer again restarts the wait. A later click within the
                    // interval therefore replaces the pending one instead of adding a second
                    // command.
                    m_trayClickTimer->start(QApplication::doubleClickInterval());
                } else if (reason == QSystemTrayIcon::DoubleClick) {
                    // The click that began the double click is not a command.
                    IgnoreNextTrayClick = !m_trayClickTimer->isActive();
                    m_trayClickTimer->stop();
                    RestoreFromTray();
                }
            });
    // Made and shown once the window is on screen (see showEvent): asking
    // for the tray goes over the session bus, which must not delay the
    // window.
}

void TFormLorimel::TrayIconCommand(int icon) {
    // An icon index that maps to no action gives None, and nothing runs.
    switch (TrayActionForIcon(icon)) {
    case TTrayAction::Stop:
        Controller.StopClick();
        break;
    case TTrayAction::Play:
        Controller.PlayClick();
        break;
    case TTrayAction::Prev:
        Controller.PrevClick();
        break;
    case TTrayAction::Next:
        Controller.NextClick();
        break;
    case TTrayAction::Pause:
        Controller.PauseClick();
        break;
    case TTrayAction::None:
        break;
    }
}

void TFormLorimel::PlayMenuPopup() {
    EnsureMenus();
    // QMenu::clear deletes the actions the menu owns. Each track item has TracceMenu as its
    // parent, so rebuilding the list on every show does not pile items up.
    TracceMenu->clear();
    const QStringList& entries = Controller.Playlist.Entries;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        auto* track = new TMenuItem(TracceMenu);
        track->setCaption(Controller.DisplayNameOfEntry(entries.at(k)));
        // The current entry gets the pause image and every other entry gets the play image. For
        // example, with CurrentIndex 2, only the third track shows pause.
        track->setTag(quint32(k) == Controller.Playlist.CurrentIndex ? MenuImagePause
                                                                     : MenuImagePlay);
        connect(track, &QAction::triggered, this,
                [this, k] { Controller.PlaylistPopupSelect(quint32(k)); });
        TracceMenu->addAction(track);
    }
    // Only the item whose caption matches the slider's position is checked, and the exclusive
    // group unchecks the rest. If no caption matches, the earlier check stays.
    const QString matching = VolumeItemCaptionFor(Volume->Position());
    for (TMenuItem* v : std::as_const(VolumeItems))
        if (v->Caption() == matching)
            v->setChecked(true);
}

void TFormLorimel::VolumeItemClick(TMenuItem* item) {
    // A negative result means the caption names no volume, and the click is ignored. Triggering
    // the already-checked item unchecks it but still sets the same volume again.
    const int volume = VolumeOfItemCaption(item->Caption());
    if (volume >= 0)
        SetVolumeTo(volume);
}

void TFormLorimel::MRUManagerClick(const QString& fileName) {
    try {
        // Any failure while loading is shown to the user by ShowCurrentException instead of
        // leaving the slot.
        LoadPlaylistFile(Controller.Playlist, fileName, PlaylistHooks());
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

void TFormLorimel::PopupCorrenteClick() {
    QString title = QStringLiteral("Lorimel");
    // The title stays "Lorimel" when there is no engine or when Description throws.
    if (TBasePlayer* engine = Controller.Engine()) {
        try {
            title = engine->Description();
        } catch (...) {
        }
    }
    // The balloon needs the tray icon, which may not exist yet. In that case the click does
    // nothing.
    if (!CoolTrayIcon)
        return;
    CoolTrayIcon->showMessage(title,
                              BalloonText(TagArtistText(), TagTitleText(), Durata->Caption()),
                              QSystemTrayIcon::Information, kBalloonMs);
}

void TFormLorimel::SetHideItemCaptions(const QString& caption) {
    PopupTray1->setCaption(caption);
    PopupTray2->setCaption(caption);
}

void TFormLorimel::PopupTray1Click(TMenuItem* item) {
    // The caption decides the action. If it matches neither label, the click does nothing.
    if (item->Caption() == LabelHide->Caption())
        ButtonMinimizeClick();
    else if (item->Caption() == LabelShow->Caption())
        RestoreFromTray();
}

void TFormLorimel::ButtonMinimizeClick() {
    // The guard keeps a second hide from recording the tag panel's state again over the first one.
    if (m_minimised)
        return;
    SetHideItemCaptions(LabelShow->Caption());
    // The window is kept at its full height while away, and folds back on
    // its return when the panel was folded.
    if (!TagPanelFolded()) {
        TagsOpenBeforeMinimise = true;
    } else {
        ToggleTagPanel();
        TagsOpenBeforeMinimise = false;
    }
    m_minimised = true;
    // Without a tray to come back from, the window only minimises.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
    // The ripper window follows the main window away, and RipperRestore brings it back.
    RipperMinimize(this);
}

void TFormLorimel::RestoreFromTray() {
    SetHideItemCaptions(LabelHide->Caption());
    // Showing and raising run even when the window was not minimised. The tag panel is restored
    // only after a real minimise.
    const bool wasMinimised = m_minimised;
    m_minimised = false;
    showNormal();
    raise();
    activateWindow();
    if (wasMinimised)
        AppEventsRestore();
    RipperRestore(this);
}

void TFormLorimel::AppEventsRestore() {
    // The panel is folded again only if it was folded before minimising and was opened for the
    // time away.
    if (!TagsOpenBeforeMinimise && !TagPanelFolded())
        ToggleTagPanel();
}

void TFormLorimel::BringToFront() {
    if (m_minimised)
        RestoreFromTray();
    else {
        show();
        raise();
        activateWindow();
    }
}

void TFormLorimel::PopupAt(QMenu* TFormLorimel::*menu, QWidget* anchor) {
    EnsureMenus();
    (this->*menu)->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void TFormLorimel::contextMenuEvent(QContextMenuEvent* e) {
    QWidget* child = childAt(mapFromGlobal(e->globalPos()));
    // A click on the title panel, or on anything inside it, opens the title menu. Everywhere else
    // opens the configuration menu.
    const bool onTitle = child && (child == PannelloTitolo || PannelloTitolo->isAncestorOf(child));
    QMenu* TFormLorimel::*menu = onTitle ? &TFormLorimel::TitleMenu : &TFormLorimel::ConfigMenu;
    if (e->reason() == QContextMenuEvent::Keyboard) {
        // A context menu opened from the keyboard has no useful cursor position, so the menu is
        // anchored below the relevant panel instead.
        PopupAt(menu, onTitle ? static_cast<QWidget*>(PannelloTitolo) : PannelloPrincipale);
    } else {
        EnsureMenus();
        (this->*menu)->popup(e->globalPos());
    }
    // Accepting the event stops it from reaching the parent, which would otherwise handle it a
    // second time.
    e->accept();
}

void TFormLorimel::changeEvent(QEvent* e) {
    TForm::changeEvent(e);
    // The window manager may bring a minimised window back by itself.
    if (e->type() == QEvent::WindowStateChange && m_minimised && !isMinimized() && isVisible()) {
        // This repeats RestoreFromTray's bookkeeping without showing or raising the window, since
        // it is already visible.
        m_minimised = false;
        SetHideItemCaptions(LabelHide->Caption());
        AppEventsRestore();
        RipperRestore(this);
    }
}
