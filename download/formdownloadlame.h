#pragma once
// The encoder download window: explains why the MP3 encoder library is
// needed and, on "Download", fetches it over HTTP into the program folder's
// "Temp" folder, checks it and puts it in place as the program folder's
// libmp3lame.so.0. The window stays responsive meanwhile; it closes with
// the result OK (1) only when the library is in place. Closing it deletes
// every temporary file it made.
#include "toolkit/component.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

class QNetworkRequest;
class TFlatButton;
class TFlatProgressBar;
class TLabel;

class TFormDownloadLame : public TForm {
    Q_OBJECT
public:
    // Used when the setting is empty: over TLS, since the file is a library
    // the program loads.
    static constexpr const char* DefaultUrl = "https://www.lorimel.org/download/libmp3lame.so.0";
    static constexpr const char* ProjectUrl = "https://lame.sourceforge.io/";
    // A body larger than this is no encoder library.
    static constexpr qint64 MaxBodySize = 64 * 1024 * 1024;
    // The whole download's time limit when the setting gives none.
    static constexpr int DefaultTimeoutSeconds = 300;

    explicit TFormDownloadLame(QWidget* parent = nullptr);
    ~TFormDownloadLame() override;

    // Shows a new window modally; its modal result once it is closed.
    static int Execute();

    // The request as sent: GET with the two fixed headers, no proxy, no
    // cache, redirections followed.
    static QNetworkRequest BuildRequest(const QUrl& url);
    // The program folder's encoder library.
    static QString TargetPath();

    void BtnDownloadClick();
    bool Busy() const { return m_reply != nullptr; }
    int ModalResult() const { return m_modalResult; }
    // Full paths of the temporary files made so far, each once.
    const QStringList& TempFiles() const { return m_tempFiles; }
    // The address and the expected digest (hex, empty for none), read from
    // the settings when the window is made.
    QUrl Url;
    QString ExpectedSha256;
    // The longest a download may take, from the setting.
    int TimeoutSeconds = DefaultTimeoutSeconds;
    // Where the checker program and the ripper library are found.
    QStringList LibraryFolders;

    TLabel* LblSpiegazione = nullptr;
    TLabel* LblLink = nullptr;
    TLabel* LblStato = nullptr;
    TFlatProgressBar* ProgressBar = nullptr;
    TFlatButton* BtnDownload = nullptr;

signals:
    // A download ended: the library is in place, or it failed.
    void downloadFinished(bool succeeded);
    // The window closed with its modal result.
    void closing(int modalResult);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void HttpClientDocBegin();
    void HttpClientDocEnd();
    void ReplyReadyRead();
    void ReplyFinished();
    // The reason the finished download is not usable, or empty.
    QString CheckResponse(QNetworkReply* reply);
    // Checks the temporary file and copies it over the target; the
    // reason it failed, or empty. `declined` is set when the user chose not
    // to try an unverified file.
    QString InstallDownloaded(bool& declined);
    void Declined();
    void Failed(const QString& reason);
    void StopAnimation();
    void FormClose();
    // Abandons a request still running.
    void DropReply();

    QNetworkAccessManager* HttpClient = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile m_tempFile;
    qint64 m_received = 0;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    // The window was closed (during a question, it may be).
    bool m_closed = false;
    QTimer m_deadline;
    // This request's body went into the temporary file.
    bool m_bodyStarted = false;
    QStringList m_tempFiles;
    QTimer m_animation;
    int m_modalResult = 0;
};
