#include "options/formopzioni.h"

#include "appearance/colorscheme.h"
#include "options/formnomeestensione.h"
#include "platform/hotkeys.h"
#include "platform/shellcommand.h"
#include "support/codepage.h"
#include "support/configurazione.h"
#include "support/programfolder.h"
#include "support/replaygain.h"
#include "support/supportfiles.h"
#include "support/supportlanguage.h"
#include "toolkit/application.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/formplacement.h"
#include "toolkit/messages.h"
#include "toolkit/translation.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kTitleBarHeight = 17;
constexpr int kMargin = 8;
constexpr int kColumnWidth = 150;
constexpr int kRightColumn = kMargin + kColumnWidth + 10;
constexpr int kRightWidth = TFormOpzioni::DesignWidth - kRightColumn - kMargin;
constexpr int kLabelHeight = 14;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
// The ReplayGain row: its title and, under it, its controls.
constexpr int kReplayGainTop = 256;

QString General() {
    return QLatin1String(Settings::General);
}
QString Key(const char* key) {
    return QLatin1String(key);
}

// The cross of the title bar's close button.
QIcon CloseGlyph(int size, const QColor& color) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(color, 1.5));
    painter.drawLine(QPointF(1, 1), QPointF(size - 1, size - 1));
    painter.drawLine(QPointF(1, size - 1), QPointF(size - 1, 1));
    return QIcon(pixmap);
}

// The entry equal to `wanted` without regard to case, else the first one;
// -1 for an empty list.
int IndexToSelect(const QStringList& items, const QString& wanted) {
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return items.isEmpty() ? -1 : 0;
}

// The action name of a hotkey line: the text before its first "=", the
// whole line when it has none.
QString ActionOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

// Runs one step of the confirmation; an error it raises is shown in the
// application's error dialog and the confirmation goes on with the next.
template <class F> void RunStep(F step) {
    try {
        step();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

} // namespace

QStringList EntryBaseNames(const QString& folder, const QString& extension) {
    QStringList names;
    // ListFiles matches without regard to case; the engine and the
    // translations open "<name><extension>" exactly, so only those names
    // that end so can be used.
    for (const QString& path : ListFiles(folder + QLatin1Char('*') + extension)) {
        QString name = QFileInfo(path).fileName();
        if (name.endsWith(extension, Qt::CaseSensitive) && name.size() > extension.size()) {
            name.chop(extension.size());
            names << name;
        }
    }
    return names;
}

QString ShortcutTextOf(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers used =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Letters are named by their capital, as the keyboard's keys are.
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    // The keys that have a virtual key of their own from 32 to 126: the
    // space bar, the arrows and page keys, Insert, Delete, digits, letters
    // and the function keys F1-F15. Punctuation keys lie outside that range.
    // The numeric keypad lies inside it, but its keys cannot be grabbed for
    // the whole desktop under their own names, so they are left out.
    const bool letterOrDigit =
        (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z);
    const bool function = key >= Qt::Key_F1 && key <= Qt::Key_F15;
    const bool single = key == Qt::Key_Space || key == Qt::Key_Insert || key == Qt::Key_Delete ||
                        key == Qt::Key_Print || key == Qt::Key_Help || key == Qt::Key_Menu;
    const bool moving = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
                        key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up ||
                        key == Qt::Key_Right || key == Qt::Key_Down;
    // The media keys of the keyboard (play, stop, next...) make shortcuts
    // of their own.
    const bool media = IsFunctionOrMediaKey(key) && !function;
    if ((modifiers & Qt::KeypadModifier) ||
        !(letterOrDigit || function || single || moving || media))
        return {};
    // Alone, the arrow and page keys move through the list of actions; with
    // Ctrl, Alt or the logo key they make a shortcut (Ctrl+Alt+Right for the
    // next track).
    if (moving && !(used & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {};
    return QKeySequence(QKeyCombination(used, Qt::Key(key))).toString(QKeySequence::PortableText);
}

QString RefusedShortcutText() {
    return Translate(QStringLiteral("MSG_HOTKEY_NEEDS_MODIFIER"),
                     QStringLiteral("Un tasto senza Ctrl, Alt o il tasto logo verrebbe tolto a "
                                    "tutti gli altri programmi: da soli vanno bene solo i tasti "
                                    "funzione e multimediali."));
}

void SetShortcutLine(QStringList& lines, const QString& action, const QString& shortcut) {
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(action, Qt::CaseInsensitive) == 0) {
            line = line.left(eq + 1) + shortcut;
            return;
        }
    }
    lines << action + QLatin1Char('=') + shortcut;
}

TFormOpzioni::TFormOpzioni(IOptionsHost& host, QWidget* parent)
    : TModalForm(parent, Qt::Dialog | Qt::FramelessWindowHint), m_host(host) {
    setObjectName(QStringLiteral("FormOpzioni"));
    setCaption(QStringLiteral("Opzioni"));
    BuildControls();
    FormPlacement = Create<TFormPlacement>(QStringLiteral("FormPlacement"), this);
    BindFormPlacement(FormPlacement, this);
    FormCreate();
}

TFormOpzioni::~TFormOpzioni() = default;

void TFormOpzioni::BuildControls() {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setFixedSize(DesignWidth, DesignHeight);

    BarraTitolo = Create<TFlatTitlebar>(QStringLiteral("BarraTitolo"), this);
    BarraTitolo->setCaption(QStringLiteral("Opzioni"));
    BarraTitolo->setGeometry(0, 0, DesignWidth, kTitleBarHeight);
    ButtonClose = Create<TFlatButton>(QStringLiteral("ButtonClose"), BarraTitolo);
    ButtonClose->setGeometry(DesignWidth - 17, 2, 15, 14);
    ButtonClose->setIcon(CloseGlyph(9, palette().color(QPalette::ButtonText)));
    ButtonClose->setIconSize(QSize(9, 9));
    ButtonClose->setHint(QStringLiteral("Chiudi senza salvare"));
    ButtonClose->setFocusPolicy(Qt::NoFocus);

    PannelloOpzioni = Create<TFlatPanel>(QStringLiteral("PannelloOpzioni"), this);
    PannelloOpzioni->setGeometry(0, kTitleBarHeight, DesignWidth, DesignHeight - kTitleBarHeight);
    QWidget* work = PannelloOpzioni;

    auto label = [&](const char* name, const char* caption, int x, int y, int w) {
        auto* l = Create<TLabel>(QLatin1String(name), work);
        l->setCaption(QString::fromUtf8(caption));
        l->setGeometry(x, y, w, kLabelHeight);
        return l;
    };
    auto button = [&](const char* name, const char* caption, const char* hint) {
        auto* b = Create<TFlatButton>(QLatin1String(name), work);
        b->setCaption(QString::fromUtf8(caption));
        b->setHint(QString::fromUtf8(hint));
        return b;
    };

    // Associations, left column.
    LabelAssociazioni = label("LabelAssociazioni", "Associa a", kMargin, kMargin, kColumnWidth);
    ListBoxAssociazioni = Create<TFlatListBox>(QStringLiteral("ListBoxAssociazioni"), work);
    ListBoxAssociazioni->setGeometry(kMargin, kMargin + 16, kColumnWidth, 110);
    ListBoxAssociazioni->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBoxAssociazioni->setHint(
        QStringLiteral("Estensioni dei file da aprire con Lorimel (Canc toglie le selezionate)"));
    BtnAggiungiAssociazione = button("BtnAggiungiAssociazione", "+", "Aggiungi un'estensione");
    BtnAggiungiAssociazione->setGeometry(kMargin, kMargin + 130, 24, 20);
    BtnTogliAssociazione = button("BtnTogliAssociazione", "-", "Togli le estensioni selezionate");
    BtnTogliAssociazione->setGeometry(kMargin + 28, kMargin + 130, 24, 20);

    // Shortcuts, right column.
    LblScorciatoie = label("LblScorciatoie", "Scorciatoie", kRightColumn, kMargin, kRightWidth);
    ListBoxScorciatoie = Create<TFlatListBox>(QStringLiteral("ListBoxScorciatoie"), work);
    ListBoxScorciatoie->setGeometry(kRightColumn, kMargin + 16, kRightWidth, 134);
    ListBoxScorciatoie->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBoxScorciatoie->setHint(
        QStringLiteral("Seleziona un'azione e premi il tasto, anche con Maiusc, Ctrl o Alt"));

    // Language and player.
    LblLingua = label("LblLingua", "Lingua", kMargin, 168, kColumnWidth);
    ComboLingue = Create<TFlatComboBox>(QStringLiteral("ComboLingue"), work);
    ComboLingue->setGeometry(kMargin, 184, kColumnWidth, 20);
    ComboLingue->setHint(QStringLiteral("La lingua dell'interfaccia"));
    LblPlayer = label("LblPlayer", "Player", kRightColumn, 168, kRightWidth);
    ComboPlayers = Create<TFlatComboBox>(QStringLiteral("ComboPlayers"), work);
    ComboPlayers->setGeometry(kRightColumn, 184, kRightWidth, 20);
    ComboPlayers->setHint(QStringLiteral("Il modulo che riproduce i file"));

    // The two switches; their labels turn them over too.
    CheckAiuti = Create<TFlatCheckBox>(QStringLiteral("CheckAiuti"), work);
    CheckAiuti->setGeometry(kMargin, 216, 14, 14);
    LblSuggerimenti = label("LblSuggerimenti", "Abilita suggerimenti", kMargin + 20, 216,
                            DesignWidth - 2 * kMargin - 20);
    CheckHideOnVideo = Create<TFlatCheckBox>(QStringLiteral("CheckHideOnVideo"), work);
    CheckHideOnVideo->setGeometry(kMargin, 236, 14, 14);
    LblHideOnVideo = label("LblHideOnVideo", "Nascondi finestra principale con video", kMargin + 20,
                           236, DesignWidth - 2 * kMargin - 20);
    for (TLabel* l : {LblSuggerimenti, LblHideOnVideo})
        l->setCursor(Qt::PointingHandCursor);
    // The ReplayGain controls right under the switches; below them the
    // shortcut warning, empty most of the time, so that no band stays blank
    // between the controls.
    LblAvvisoScorciatoie = Create<TLabel>(QStringLiteral("LblAvvisoScorciatoie"), work);
    LblAvvisoScorciatoie->setGeometry(kMargin, kReplayGainTop + 44, DesignWidth - 2 * kMargin, 42);
    LblAvvisoScorciatoie->setWordWrap(true);
    LblAvvisoScorciatoie->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BuildReplayGainControls(work);

    const int buttonsTop = PannelloOpzioni->height() - kMargin - kButtonHeight;
    BtnAnnulla = button("BtnAnnulla", "Annulla", "Chiudi senza salvare");
    BtnAnnulla->setGeometry(DesignWidth - kMargin - 2 * kButtonWidth - 6, buttonsTop, kButtonWidth,
                            kButtonHeight);
    BtnConferma = button("BtnConferma", "Conferma", "Applica e salva le opzioni");
    BtnConferma->setGeometry(DesignWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth,
                             kButtonHeight);

    setTabOrder(ListBoxAssociazioni, BtnAggiungiAssociazione);
    setTabOrder(BtnAggiungiAssociazione, BtnTogliAssociazione);
    setTabOrder(BtnTogliAssociazione, ListBoxScorciatoie);
    setTabOrder(ListBoxScorciatoie, ComboLingue);
    setTabOrder(ComboLingue, ComboPlayers);
    setTabOrder(ComboPlayers, CheckAiuti);
    setTabOrder(CheckAiuti, CheckHideOnVideo);
    setTabOrder(CheckHideOnVideo, ComboReplayGain);
    setTabOrder(ComboReplayGain, ComboPreamp);
    setTabOrder(ComboPreamp, CheckClip);
    setTabOrder(CheckClip, BtnConferma);
    setTabOrder(BtnConferma, BtnAnnulla);

    ListBoxScorciatoie->installEventFilter(this);
    ListBoxAssociazioni->installEventFilter(this);

    connect(ButtonClose, &QAbstractButton::clicked, this, &TFormOpzioni::ButtonCloseClick);
    connect(BtnAnnulla, &QAbstractButton::clicked, this, &TFormOpzioni::BtnAnnullaClick);
    connect(BtnConferma, &QAbstractButton::clicked, this, &TFormOpzioni::BtnConfermaClick);
    connect(BtnAggiungiAssociazione, &QAbstractButton::clicked, this,
            &TFormOpzioni::BtnAggiungiAssociazioneClick);
    connect(BtnTogliAssociazione, &QAbstractButton::clicked, this,
            &TFormOpzioni::BtnTogliAssociazioneClick);
    for (TLabel* l : {LblSuggerimenti, LblHideOnVideo, LblClip})
        connect(l, &TLabel::clicked, this, [this, l] { LblSuggerimentiClick(l); });
}

void TFormOpzioni::BuildReplayGainControls(QWidget* work) {
    constexpr int top = kReplayGainTop;
    LblReplayGain = Create<TLabel>(QStringLiteral("LblReplayGain"), work);
    LblReplayGain->setCaption(QStringLiteral("ReplayGain (solo con il player Default)"));
    LblReplayGain->setGeometry(kMargin, top, DesignWidth - 2 * kMargin, kLabelHeight);
    ComboReplayGain = Create<TFlatComboBox>(QStringLiteral("ComboReplayGain"), work);
    ComboReplayGain->setGeometry(kMargin, top + 16, 80, 20);
    ComboReplayGain->setHint(
        QStringLiteral("Il volume dato dai tag ReplayGain dei file: della traccia o dell'album"));
    ComboPreamp = Create<TFlatComboBox>(QStringLiteral("ComboPreamp"), work);
    ComboPreamp->setGeometry(kMargin + 86, top + 16, 64, 20);
    ComboPreamp->setHint(QStringLiteral("Preamplificazione aggiunta al guadagno dei tag"));
    QStringList steps;
    for (int db = kReplayGainPreampMinDb; db <= kReplayGainPreampMaxDb; ++db)
        steps << (db > 0 ? QStringLiteral("+%1 dB") : QStringLiteral("%1 dB")).arg(db);
    ComboPreamp->setItems(steps);
    CheckClip = Create<TFlatCheckBox>(QStringLiteral("CheckClip"), work);
    CheckClip->setGeometry(kRightColumn, top + 19, 14, 14);
    LblClip = Create<TLabel>(QStringLiteral("LblClip"), work);
    LblClip->setCaption(QStringLiteral("Evita la saturazione"));
    LblClip->setGeometry(kRightColumn + 20, top + 19, kRightWidth - 20, kLabelHeight);
    LblClip->setCursor(Qt::PointingHandCursor);
}

TReplayGain TFormOpzioni::ReplayGainChoice() const {
    TReplayGain gain;
    gain.Mode = TReplayGainMode(std::clamp(ComboReplayGain->currentIndex(), 0, 2));
    gain.PreampDb = kReplayGainPreampMinDb + std::max(ComboPreamp->currentIndex(), 0);
    gain.PreventClipping = CheckClip->Checked();
    return gain;
}

void TFormOpzioni::ShowReplayGain(const TReplayGain& gain) {
    // The mode's items in the language in force, in the order of the modes.
    ComboReplayGain->setItems(
        {Translate(QStringLiteral("MSG_REPLAYGAIN_OFF"), QStringLiteral("Spento")),
         Translate(QStringLiteral("MSG_REPLAYGAIN_TRACK"), QStringLiteral("Traccia")),
         Translate(QStringLiteral("MSG_REPLAYGAIN_ALBUM"), QStringLiteral("Album"))});
    ComboReplayGain->setCurrentIndex(int(gain.Mode));
    ComboPreamp->setCurrentIndex(int(std::lround(gain.PreampDb)) - kReplayGainPreampMinDb);
    CheckClip->setChecked(gain.PreventClipping);
}

void TFormOpzioni::SaveReplayGain() {
    // Applies at once, also when the settings file refuses it.
    const TReplayGain gain = ReplayGainChoice();
    m_host.ApplyReplayGain(gain);
    WriteReplayGainSettings(gain);
}

void TFormOpzioni::FormCreate() {
    if (!CurrentLanguage().isEmpty())
        TranslateForLanguage(this, CurrentLanguage());

    // The built-in Italian texts are a choice of their own, so that they
    // can be chosen back after another language.
    const QStringList languages = LanguageChoices(
        EntryBaseNames(ProgramSubfolder(QStringLiteral("Langs")), QStringLiteral(".lng")));
    ComboLingue->setItems(languages);
    ComboLingue->setCurrentIndex(IndexToSelect(languages, CurrentLanguage().isEmpty()
                                                              ? QLatin1String(BuiltInLanguageName)
                                                              : CurrentLanguage()));
    m_shownLanguage = ComboLingue->currentIndex();

    CheckAiuti->setChecked(ConfigReadBool(General(), Key(Settings::Hints), true));
    CheckHideOnVideo->setChecked(ConfigReadBool(General(), Key(Settings::HideOnVideo), false));
    ShowReplayGain(ReadReplayGainSettings());

    QStringList players{QStringLiteral("Default")};
    // The user's plug-ins, then those installed with the program; a name
    // is listed once (the user's is the one loaded).
    for (const QString& folder : PlayerFolders())
        for (const QString& name : EntryBaseNames(folder, QStringLiteral(".so")))
            if (!players.contains(name))
                players << name;
    ComboPlayers->setItems(players);
    ComboPlayers->setCurrentIndex(IndexToSelect(
        players, ConfigReadString(General(), Key(Settings::Player), QStringLiteral("Default"))));

    ApplySchemeToForm(this, CurrentSchemePath());
    ListBoxAssociazioni->setItems(m_host.OptionsAssociationList());
}

void TFormOpzioni::showEvent(QShowEvent* e) {
    if (!e->spontaneous())
        FormShow();
    TModalForm::showEvent(e);
}

void TFormOpzioni::FormShow() {
    FillShortcuts();
    ShowShortcutWarning(ListHoldsRefusedShortcut());
}

bool TFormOpzioni::ListHoldsRefusedShortcut() const {
    for (const QString& line : ListBoxScorciatoie->Items()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString text = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (!text.isEmpty() && !IsAllowedGlobalHotKey(HotKeyFromText(text)))
            return true;
    }
    return false;
}

void TFormOpzioni::ShowShortcutWarning(bool refused) {
    LblAvvisoScorciatoie->setCaption(refused ? RefusedShortcutText() : QString());
}

void TFormOpzioni::FillShortcuts() {
    ListBoxScorciatoie->setItems(m_host.OptionsHotKeyList());
}

bool TFormOpzioni::eventFilter(QObject* watched, QEvent* e) {
    const bool press = e->type() == QEvent::KeyPress;
    const bool release = e->type() == QEvent::KeyRelease;
    if ((press || release) && watched == ListBoxScorciatoie) {
        auto* key = static_cast<QKeyEvent*>(e);
        // The shortcut is the key with the modifiers held when it went down.
        Qt::KeyboardModifiers modifiers = key->modifiers();
        if (!key->isAutoRepeat()) {
            if (press) {
                m_pressedModifiers.insert(key->key(), modifiers);
            } else if (const auto it = m_pressedModifiers.constFind(key->key());
                       it != m_pressedModifiers.cend()) {
                modifiers = *it;
                m_pressedModifiers.erase(it);
            }
        }
        if (!ShortcutTextOf(key->key(), modifiers).isEmpty()) {
            // The list must not jump to the line whose text starts with the
            // typed letter, nor move on Ctrl+Down: the key is meant for the
            // selected line. Keys that make no shortcut (a plain arrow) work
            // the list as usual.
            if (release && !key->isAutoRepeat())
                ListBoxScorciatoieKeyUp(key->key(), modifiers);
            return true;
        }
    } else if (release && watched == ListBoxAssociazioni) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (!key->isAutoRepeat())
            ListBoxAssociazioniKeyUp(key->key());
    }
    return TModalForm::eventFilter(watched, e);
}

void TFormOpzioni::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        BtnAnnullaClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a list Enter belongs to the list.
        if (!qobject_cast<QAbstractItemView*>(focusWidget())) {
            BtnConfermaClick();
            return;
        }
        break;
    default:
        break;
    }
    TModalForm::keyPressEvent(e);
}

void TFormOpzioni::ListBoxScorciatoieKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    const QString shortcut = ShortcutTextOf(key, modifiers);
    QListWidgetItem* current = ListBoxScorciatoie->currentItem();
    if (shortcut.isEmpty() || !current || !current->isSelected())
        return;
    const QString action = ActionOf(current->text());
    // A line without a name names no setting to store the shortcut under.
    if (action.isEmpty())
        return;
    // A key that every other program would lose is not taken.
    if (!IsAllowedGlobalHotKey(HotKeyFromText(shortcut))) {
        ShowShortcutWarning(true);
        return;
    }
    QStringList& hotKeys = m_host.OptionsHotKeyList();
    SetShortcutLine(hotKeys, action, shortcut);
    FillShortcuts();
    ShowShortcutWarning(ListHoldsRefusedShortcut());
    // The same action stays selected, so the next key goes to it too.
    for (int row = 0; row < ListBoxScorciatoie->count(); ++row) {
        if (ActionOf(ListBoxScorciatoie->item(row)->text()).compare(action, Qt::CaseInsensitive) ==
            0) {
            ListBoxScorciatoie->setCurrentRow(row);
            break;
        }
    }
}

void TFormOpzioni::ListBoxAssociazioniKeyUp(int key) {
    if (key == Qt::Key_Delete)
        BtnTogliAssociazioneClick();
}

void TFormOpzioni::BtnAggiungiAssociazioneClick() {
    TFormNomeEstensione dialog(this);
    if (dialog.ShowModal() == mrOk)
        ListBoxAssociazioni->addItem(dialog.EditEstensione->Text());
}

void TFormOpzioni::BtnTogliAssociazioneClick() {
    for (int row = ListBoxAssociazioni->count() - 1; row >= 0; --row)
        if (ListBoxAssociazioni->item(row)->isSelected())
            delete ListBoxAssociazioni->takeItem(row);
}

void TFormOpzioni::LblSuggerimentiClick(TLabel* label) {
    TFlatCheckBox* box = label == LblSuggerimenti  ? CheckAiuti
                         : label == LblHideOnVideo ? CheckHideOnVideo
                         : label == LblClip        ? CheckClip
                                                   : nullptr;
    if (box)
        box->setChecked(!box->Checked());
}

void TFormOpzioni::BtnConfermaClick() {
    // Every step reports its error and the confirmation goes on; with a
    // settings file that cannot be written they (and the window's
    // placement, saved as it closes) would all say the same: one dialog.
    TErrorBatch errors;
    ApplyAssociations();
    RunStep([this] { SaveShortcuts(); });
    RunStep([this] { ApplyLanguageChoice(); });
    RunStep([this] { ApplyPlayerChoice(); });
    RunStep([this] { SaveGeneralOptions(); });
    RunStep([this] { SaveReplayGain(); });
    CloseModal(mrOk);
}

void TFormOpzioni::ApplyAssociations() {
    QString droppedRecord;
    bool failed = false;
    try {
        droppedRecord = m_host.UnregisterAssociations();
        QStringList& associations = m_host.OptionsAssociationList();
        associations = ListBoxAssociazioni->Items();
        m_host.SetAssociationRecords(BuildAssociationRecords(associations));
        if (!associations.isEmpty())
            m_host.RegisterAssociations();
        QString text;
        for (const QString& extension : associations)
            text += extension + QStringLiteral("\r\n");
        WriteTextFileAtomic(ProgramFolder() + QStringLiteral("Associations.cfg"), text);
    } catch (...) {
        failed = true;
    }
    if (!droppedRecord.isEmpty())
        ShowMessageBox(
            TMsgKind::Warning,
            Translate(QStringLiteral("MSG_ASSOCIATIONS_RECORD_REPLACED"),
                      QStringLiteral("Il registro delle associazioni file fatte in precedenza non "
                                     "era leggibile ed è stato sostituito; le associazioni che "
                                     "annotava restano come sono.")) +
                QStringLiteral("\n\n") + droppedRecord,
            Translate(QStringLiteral("TTL_ATTENZIONE"), QStringLiteral("Attenzione")), mbOK);
    if (failed) {
        ShowErrorByKeys(QStringLiteral("MSG_CANNOT_FILE_ASSOCIATIONS"),
                        QStringLiteral("Non è stato possibile impostare le associazioni file. "
                                       "L'utente potrebbe essere privo delle autorizzazioni "
                                       "necessarie."),
                        QStringLiteral("TTL_ERROR"), QStringLiteral("Errore"));
    }
}

void TFormOpzioni::SaveShortcuts() {
    const QString section = QLatin1String(Settings::HotKeys);
    for (const QString& line : ListBoxScorciatoie->Items()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString action = eq < 0 ? line : line.left(eq);
        if (action.isEmpty())
            continue; // no key to store it under
        ConfigWriteString(section, action, eq < 0 ? QString() : line.mid(eq + 1));
    }
}

void TFormOpzioni::ApplyLanguageChoice() {
    const int index = ComboLingue->currentIndex();
    if (index < 0)
        return;
    if (index == m_shownLanguage &&
        ConfigReadString(General(), Key(Settings::Language), QString()).isEmpty())
        return;
    // The built-in language is stored under its name, not as an empty
    // value, which a template of defaults could fill with another language.
    const QString language = ComboLingue->itemText(index);
    SetCurrentLanguage(LanguageOfSetting(language));
    m_host.TranslateMainWindows(CurrentLanguage());
    ConfigWriteString(General(), Key(Settings::Language), language);
}

void TFormOpzioni::ApplyPlayerChoice() {
    const QString player = ComboPlayers->currentText();
    m_host.ApplyPlayer(player);
    // Stored even when the plug-in could not be used: the choice is the
    // user's, and the next start tries it again.
    ConfigWriteString(General(), Key(Settings::Player), player);
}

void TFormOpzioni::SaveGeneralOptions() {
    // Both apply at once, also when the settings file refuses them.
    m_host.SetHintsEnabled(CheckAiuti->Checked());
    m_host.SetHideOnVideo(CheckHideOnVideo->Checked());
    ConfigWriteBool(General(), Key(Settings::Hints), CheckAiuti->Checked());
    ConfigWriteBool(General(), Key(Settings::HideOnVideo), CheckHideOnVideo->Checked());
}
