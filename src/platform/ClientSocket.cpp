#include "platform/ClientSocket.h"

namespace platform {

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
    } catch (...) {
        abort(); // the link that owns the socket has said why
    }
}

} // namespace platform
