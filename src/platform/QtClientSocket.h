#pragma once
#include "ClientSocket.h"

namespace platform {

class QtSocketFactory : public ISocketFactory {
public:
    std::unique_ptr<IClientSocket> createClientSocket() override;
};

} // namespace platform
