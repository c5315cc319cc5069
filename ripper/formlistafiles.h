#pragma once
// "Lista Files": the confirmation of a ripping run. A borderless 488 x 393
// modal window with its own title bar lists the output file of every track
// (the output list, see ripper/outputnames.h); the check marks show which
// tracks will be written and are for display only. A double click on a
// track's line asks for another file name through the save dialog and puts
// it in place of the line, in the window and in the output list itself.
// "Conferma" ends with mrOk, "Annulla" and any other way of closing with
// mrCancel.
//
// Each line shows the file the run makes under its real name (the format's
// extension in lower case). A line whose name is taken by files already on
// the disk shows a free name and every file of the taken name that exists
// (the WAV too, where it is kept); "Sostituisci" switches the chosen line to
// the taken name (those files will be replaced) and back. Nothing on the
// disk is replaced unless the user chose so here, by that button or by
// renaming a line to an existing file in the save dialog (which asks about
// that file only: when other files of the name exist, the line takes a free
// name and offers the button). No two lines ever share a name.
//
// The ripper window calls ConfirmOutputList; tests put their own
// IFileListConfirmation in its place, or drive TFormListaFiles directly
// (its save dialog goes through the dialog service, see toolkit/dialogs.h).
#include "toolkit/dialogs.h"
#include "toolkit/modalform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TFlatButton;
class TFlatCheckListBox;
class TFlatPanel;
class TFlatTitlebar;

// What the list knows of each line beyond its name.
struct TListChoices {
    // The name each line avoided because files of that name exist; empty
    // for a line that avoided none.
    QStringList Existing;
    // Whether the user chose to replace the existing files of the line.
    QList<bool> Replace;
    // Whether the run keeps the extracted WAV beside the encoded file: the
    // WAV is then one of each line's files too.
    bool KeepWav = false;
};

class TFormListaFiles : public TModalForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 488;
    static constexpr int ClientHeight = 393;

    // The window works on the caller's list (not a copy), which must
    // outlive it; extension is the upper-cased format ("MP3", "OGG", "WAV"
    // or empty; upper-cased here in any case).
    // choices, when given, must outlive the window too; its lists are
    // filled to the output list's length.
    TFormListaFiles(QStringList& outputList, const QString& extension, QWidget* parent = nullptr,
                    TListChoices* choices = nullptr);

    // ShowModal returns mrOk for "Conferma", mrCancel otherwise.

    void BtnConfermaClick();
    void BtnAnnullaClick();
    // Renames the line at the index (a double click on it): nothing for a
    // NotSelectedLine line or an index outside the list; otherwise the save
    // dialog asks for the name, and a confirmed name replaces the line in
    // the list control and in the output list (with ".<extension>" added
    // when the chosen file name has no extension of its own).
    void CheckListFilesDblClick(int index);
    // Switches the current line between its free name and the existing one
    // it avoided (replacing that file); nothing for a line that avoided none.
    void BtnSostituisciClick();
    // The text a line shows: the name of the file it makes, and the files
    // that stand in its way. The list's tooltip of a line holds the same.
    QString LineText(int index) const;

    // The save dialog's set-up for renaming the line `current`: titled by
    // "CHANGE_FILENAME", the extension as default extension, the filter
    // "<EXT> files (*.<ext>)|*.<EXT>" then "All files (*.*)|*.*", opened on
    // the line's folder and file name.
    static TSaveDialogRequest RenameRequest(const QString& extension, const QString& current);

    const QString& Extension() const { return m_extension; }

    TFlatTitlebar* TitleBar = nullptr;
    TFlatPanel* PannelloPrincipale = nullptr;
    TFlatCheckListBox* CheckListFiles = nullptr;
    TFlatPanel* PnlBottoni = nullptr;
    TFlatButton *BtnAnnulla = nullptr, *BtnConferma = nullptr, *BtnSostituisci = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildControls();
    void LayoutControls();
    void LoadList();
    void UpdateReplaceButton();
    // Puts the line's text in its item.
    void ShowLine(int index);
    // Whether another line than `index` writes, or may switch to, the
    // files of `line`.
    bool TakenByOtherLine(int index, const QString& line) const;

    QStringList& m_outputList;
    QString m_extension;
    TListChoices m_ownChoices;
    TListChoices* m_choices;
    // Per line: the free name it was given, for switching back.
    QStringList m_free;
};

// Shows the confirmation of a run. The ripper window calls
// ConfirmOutputList; tests install their own.
class IFileListConfirmation {
public:
    virtual ~IFileListConfirmation() = default;
    // Shows the list (which may be changed by renames), painted with the
    // colour scheme file; returns mrOk to go on, anything else to stop.
    virtual int Confirm(QStringList& outputList, const QString& extension,
                        const QString& schemeFile, QWidget* parent, TListChoices* choices) = 0;
};

// The real one: a new TFormListaFiles, painted with the scheme (an invalid
// scheme file raises ELorimelError before the window shows), shown modally.
class TFormListaFilesConfirmation : public IFileListConfirmation {
public:
    int Confirm(QStringList& outputList, const QString& extension, const QString& schemeFile,
                QWidget* parent, TListChoices* choices) override;
};

// The confirmation in force (the real one until another is set).
IFileListConfirmation& FileListConfirmation();
// Installs one and hands back the previous one (null when the default had
// not been created yet). Null returns to the real one.
std::unique_ptr<IFileListConfirmation>
SetFileListConfirmation(std::unique_ptr<IFileListConfirmation> confirmation);

// FileListConfirmation().Confirm(...).
int ConfirmOutputList(QStringList& outputList, const QString& extension, const QString& schemeFile,
                      QWidget* parent = nullptr, TListChoices* choices = nullptr);
