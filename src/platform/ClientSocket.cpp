#include "ClientSocket.h"

#include <QLoggingCategory>

#include <exception>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcSocket, "tavrin.socket")
}

void IClientSocket::changeState(SocketState next)
{
    if (next == FState)
        return;
    const SocketState old = FState;
    FState = next;
    if (auto handler = OnChangeState)
        handler(old, next);
}

void IClientSocket::raiseDataAvailable()
{
    try {
        while (state() == SocketState::Connected && bytesAvailable() > 0 && OnDataAvailable) {
            const std::size_t before = bytesAvailable();
            auto handler = OnDataAvailable;
            handler();
            if (bytesAvailable() >= before)
                break; // the handler took nothing; wait for the next arrival
        }
    } catch (const std::exception& e) {
        qCInfo(lcSocket) << "link aborted after a fault in received data:" << e.what();
        abort();
    } catch (...) {
        qCInfo(lcSocket) << "link aborted after an unknown fault in received data";
        abort();
    }
}

} // namespace platform
