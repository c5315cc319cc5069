#pragma once
// An HTTP server on 127.0.0.1 for tests: takes connections, gathers each
// request's head (up to the empty line) and hands it to Answer, which
// writes the canned response. Tests never reach any other address.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

class THttpTestServer : public QObject {
public:
    THttpTestServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { Gather(socket); });
            }
        });
    }
    bool Listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return m_server.serverPort(); }

protected:
    // One whole request head, without its empty line.
    virtual void Answer(QTcpSocket* socket, const QByteArray& head) = 0;

private:
    void Gather(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.clear();
        Answer(socket, head);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
