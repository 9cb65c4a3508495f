#pragma once
// The remote API for show automation and button boxes: HTTP with JSON for the camera systems,
// their functions and files, the selection and the current system, and a WebSocket that streams
// changes. Writes go the way a knob's do, answered once the device has echoed the value. Access
// takes a bearer token; without one only clients on this machine are served.

#include "model/uNSSystem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TApiEvents;

struct TRemoteApiSettings {
    std::uint16_t Port = 0;    // 0: the API is off
    std::string Token;         // empty: loopback clients only
    std::string ListenAddress; // empty: every address
    int EchoTimeoutMs = 2000;  // longest wait for a device's echo of a write
};

class TRemoteApi {
public:
    TRemoteApi(TAllSystems& registry, const TRemoteApiSettings& settings);
    ~TRemoteApi();
    TRemoteApi(const TRemoteApi&) = delete;
    TRemoteApi& operator=(const TRemoteApi&) = delete;

    // Listens on the settings' address and port; false with the reason when it cannot.
    bool Start(QString& error);
    // The port it listens on (the chosen one when the settings asked for any).
    std::uint16_t Port() const;
    std::size_t EventClientCount() const;

    // A client chose the current system (its number); the program shows it as the operator's choice.
    std::function<void(int number)> OnCurrentChanged;

private:
    class TServer;
    struct TPending;
    class TRequest;

    TAllSystems& FRegistry;
    TRemoteApiSettings FSettings;
    std::unique_ptr<TApiEvents> FEvents;
    std::unique_ptr<TServer> FServer;
    std::vector<std::unique_ptr<TPending>> FPending;

    void Handle(TRequest& request);
    void Route(TRequest& request);
    bool Authorised(TRequest& request);
    void AcceptWebSockets();

    void GetSystems(TRequest& request);
    void GetFunctions(TRequest& request, TNSSystem& system);
    void GetFunction(TRequest& request, TNSFunctionBase& function, std::uint8_t deviceType);
    void PutFunction(TRequest& request, TNSFunctionBase& function, std::uint8_t deviceType);
    void GetFiles(TRequest& request, TNSSystem& system);
    void PostFileCommand(TRequest& request, TNSSystem& system, std::uint16_t id, const QString& command);
    void PostCurrent(TRequest& request);
    void PostSelection(TRequest& request);
    void GetDescription(TRequest& request);

    // Answers the request later, when done() holds after a change of the (followed) function, or
    // with 504 when the time is over first.
    void AnswerLater(TRequest& request, TNSFunctionBase* function, int timeoutMs, std::function<bool()> done,
                     std::function<void(TRequest&)> answer);
    void FunctionChanged(TNSFunctionBase* function);
    void FunctionGone(TNSFunctionBase* function);
    void Finish(TPending* pending, const std::function<void(TRequest&)>& answer);
};
