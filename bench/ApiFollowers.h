#pragma once
// WebSocket clients of the remote API's event stream on a thread of their own, as button boxes and
// web pages following every change would be: they only count what they receive, so that a
// benchmark sees what streaming costs the panel.

#include <QNetworkProxy>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <atomic>

class ApiFollowers {
public:
    ApiFollowers()
    {
        FOwner.moveToThread(&FThread);
        FThread.start();
    }
    ~ApiFollowers()
    {
        // The sockets close on their own thread, before it ends.
        QMetaObject::invokeMethod(
            &FOwner, [this] { qDeleteAll(FOwner.children()); }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    ApiFollowers(const ApiFollowers&) = delete;
    ApiFollowers& operator=(const ApiFollowers&) = delete;

    void Open(const QUrl& url, int count)
    {
        QMetaObject::invokeMethod(&FOwner, [this, url, count] {
            for (int i = 0; i < count; ++i) {
                auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &FOwner);
                socket->setProxy(QNetworkProxy::NoProxy);
                QObject::connect(socket, &QWebSocket::connected, socket, [this] { ++Connected; });
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString&) { ++Messages; });
                socket->open(url);
            }
        });
    }

    std::atomic<int> Connected{0};
    std::atomic<long long> Messages{0};

private:
    QThread FThread;
    QObject FOwner;
};
