/*
 * Turns HTTP requests into reads and changes of the camera systems in the registry. A request
 * passes from TServer through Handle, Authorised and Route to one handler, which replies at once
 * or, for function writes and file commands, parks it with AnswerLater. FPending holds the parked
 * requests until FunctionChanged, FunctionGone or a timer ends them through Finish. WebSocket
 * clients take another path: AcceptWebSockets checks them and hands them to FEvents. That object
 * also reports the function changes that parked requests wait for, so a handler asks it to watch
 * the function before parking.
 */
#include "automation/uRemoteApi.h"

#include "platform/HttpListen.h"

#include "automation/uApiEvents.h"
#include "automation/uApiJson.h"

#include "platform/Platform.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

Q_LOGGING_CATEGORY(lcApi, "tavrin.api")

namespace {

const QString Prefix = QStringLiteral("/api/v1/");
// Lies under Prefix but has no branch in Route, so a plain GET of it, without the WebSocket
// upgrade, ends in 404.
const QString EventsPath = QStringLiteral("/api/v1/events");

QString MethodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    default:
        // Route compares methods as text, so a method not listed here matches no handler and gets
        // 405 on a known path.
        return QStringLiteral("OTHER");
    }
}

// Compares in a time that does not tell how much of a guess was right.
bool SameSecret(const QByteArray& given, const QByteArray& secret)
{
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    // The loop runs over the whole guess even when the lengths already differ. The remainder keeps
    // the index inside the secret: with a secret of 4 bytes, the 6th byte of the guess is compared
    // with the 2nd.
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i % std::max<qsizetype>(secret.size(), 1)]);
    // An empty secret matches nothing, not even an empty guess.
    return difference == 0 && !secret.isEmpty();
}

// Whether a client presenting this authorization (or, for browsers' WebSockets, this token in the
// address) from this address may use the API.
bool Admitted(const QHostAddress& peer, const QByteArray& authorization, const QByteArray& queryToken, const std::string& token)
{
    if (token.empty())
        return peer.isLoopback();
    const QByteArray secret = QByteArray::fromStdString(token);
    const QByteArray bearer = QByteArrayLiteral("Bearer ");
    // A bearer header decides alone: when it is wrong, a right token in the address does not help.
    // An authorization of another scheme is passed over and the address token is tried.
    if (authorization.startsWith(bearer))
        return SameSecret(authorization.mid(bearer.size()).trimmed(), secret);
    return !queryToken.isEmpty() && SameSecret(queryToken, secret);
}

// A path segment as a number from low to high; none otherwise.
std::optional<int> Number(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt would read "+7" as 7, so the plus sign is refused separately; a minus sign fails on
    // the lower limit, which is 0 or more for the callers here. Leading zeros pass, so "007" is 7.
    if (!ok || value < low || value > high || text.startsWith('+'))
        return std::nullopt;
    return value;
}

bool IsWebSocketUpgrade(const QHttpServerRequest& request)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare("upgrade", Qt::CaseInsensitive) == 0 && value.compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The file commands the API runs, by their texts ("store", "recall", ...).
std::optional<std::uint8_t> FileCommandOf(const QString& text)
{
    // This list limits what a client can start: a command outside it is unknown to the API even if
    // CommandText has a name for it. The match is case-sensitive.
    for (const std::uint8_t command : {FileStore, FileRecall, FileRename, FileDelete, FileProtect, FileUnprotect})
        if (QString::fromStdString(CommandText(command)) == text)
            return command;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------------- request

// One request, with what is needed to answer it now or once the device has answered.
class TRemoteApi::TRequest {
public:
    // Copies out of the Qt request all that a later answer needs, since the reply may be written
    // long after handleRequest has returned.
    TRequest(const QHttpServerRequest& request, QHttpServerResponder&& responder, QTcpSocket* socket)
        : Method(MethodName(request.method())), Path(request.url().path()), Query(request.url()), Body(request.body()),
          Peer(request.remoteAddress()), FResponder(std::move(responder)), FSocket(socket)
    {
        for (const auto& [key, value] : request.headers())
            if (key.compare("authorization", Qt::CaseInsensitive) == 0)
                Authorization = value;
        // "/api/v1/systems/5/functions/12" becomes systems, 5, functions, 12. A trailing slash
        // adds an empty segment, so "systems/" has two and is not found; a path outside the prefix
        // has none and is not found either.
        Segments = Path.startsWith(Prefix) ? Path.mid(Prefix.size()).split('/') : QStringList{};
    }

    void Reply(int status, const QJsonDocument& document)
    {
        // The first answer wins. A later one, such as the 500 that Handle gives after an
        // exception, is dropped, because the responder can write only one response.
        if (FAnswered)
            return;
        FAnswered = true;
        // Successful reads are left out of the log, so that clients that poll do not fill it.
        if (status >= 400 || Method != "GET")
            qCInfo(lcApi).noquote() << Method << Path << "from" << Peer.toString() << "->" << status;
        if (FSocket) // the client may have gone while the device was answering
            FResponder.write(document, static_cast<QHttpServerResponder::StatusCode>(status));
    }
    void Reply(int status, const QJsonObject& object) { Reply(status, QJsonDocument(object)); }
    void Error(int status, const QString& text) { Reply(status, QJsonObject{{"error", text}, {"status", status}}); }
    void ReplyRaw(const QByteArray& bytes, const QByteArray& mimeType)
    {
        // Sets the flag even when the client has gone, because the flag tells the server's
        // callback that nobody else needs the request any more.
        FAnswered = true;
        if (FSocket)
            FResponder.write(bytes, mimeType);
    }
    // The body as a JSON object; an error answered (and none) when it is none.
    std::optional<QJsonObject> BodyObject()
    {
        // An empty body is a parse error and an array is not an object, so both get 400. A caller
        // that receives none has only to return, as the client has its answer.
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(Body, &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
            Error(400, QStringLiteral("the body is a JSON object"));
            return std::nullopt;
        }
        return document.object();
    }
    bool Answered() const { return FAnswered; }

    const QString Method;
    const QString Path;
    const QUrlQuery Query;
    const QByteArray Body;
    const QHostAddress Peer;
    QByteArray Authorization;
    QStringList Segments; // of the path after /api/v1/

private:
    QHttpServerResponder FResponder;
    // Turns null by itself when Qt deletes the socket, which is how the reply methods notice that
    // the client has left.
    QPointer<QTcpSocket> FSocket;
    bool FAnswered = false;
};

// A parked request with the two callbacks that end its wait: Done tells whether a change of
// Function is the awaited one, and Answer writes the reply. The entry owns the request and the
// timer, but not Function, which serves mainly as a key to compare by address.
struct TRemoteApi::TPending {
    std::unique_ptr<TRequest> Request;
    TNSFunctionBase* Function;
    std::function<bool()> Done;
    std::function<void(TRequest&)> Answer;
    std::unique_ptr<platform::ITimer> Timer;
};

// ---------------------------------------------------------------------------------- server

class TRemoteApi::TServer : public QAbstractHttpServer {
public:
    std::function<void(std::unique_ptr<TRequest>)> OnRequest;

    bool Listen(const std::string& address, std::uint16_t port, QString& error) { return platform::ListenHttp(*this, address, port, error); }
    std::uint16_t Port() const { return platform::HttpPort(*this); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        if (IsWebSocketUpgrade(request))
            return true; // the server hands the connection to the WebSocket side, which answers it
        // The request is made on the heap because it may have to outlive this call while a device
        // answers.
        OnRequest(std::make_unique<TRequest>(request, makeResponder(request, socket), socket));
        return true;
    }
    // Has nothing to do, since handleRequest returns true on both of its paths.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

// ---------------------------------------------------------------------------------- API

TRemoteApi::TRemoteApi(TAllSystems& registry, const TRemoteApiSettings& settings)
    : FRegistry(registry), FSettings(settings), FEvents(std::make_unique<TApiEvents>(registry)), FServer(std::make_unique<TServer>())
{
    FEvents->OnValue = [this](TNSFunctionBase* f) { FunctionChanged(f); };
    FEvents->OnForget = [this](TNSFunctionBase* f) { FunctionGone(f); };
    FServer->OnRequest = [this](std::unique_ptr<TRequest> request) {
        TRequest& r = *request;
        Handle(r);
        if (!r.Answered()) // it waits for a device: the pending entry holds the request now
            request.release();
    };
    QObject::connect(FServer.get(), &QAbstractHttpServer::newWebSocketConnection, FServer.get(), [this] { AcceptWebSockets(); });
}

TRemoteApi::~TRemoteApi()
{
    // The order matters. Parked requests go first, without their answers being called, since their
    // responders belong to the server's connections. The server goes before FEvents, because its
    // callbacks use FEvents.
    FPending.clear();
    FServer.reset();
    FEvents.reset();
}

bool TRemoteApi::Start(QString& error)
{
    if (!FServer->Listen(FSettings.ListenAddress, FSettings.Port, error))
        return false;
    qCInfo(lcApi) << "remote API on port" << Port() << (FSettings.Token.empty() ? "for loopback clients" : "with a token");
    return true;
}

std::uint16_t TRemoteApi::Port() const { return FServer->Port(); }

std::size_t TRemoteApi::EventClientCount() const { return FEvents->ClientCount(); }

void TRemoteApi::AcceptWebSockets()
{
    // Takes every connection that is waiting, so the result does not depend on one signal arriving
    // for each socket.
    while (FServer->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = FServer->nextPendingWebSocketConnection();
        const QUrlQuery query(socket->requestUrl());
        const QByteArray authorization = socket->request().rawHeader("Authorization");
        const QString peer = socket->peerAddress().toString();
        if (socket->requestUrl().path() != EventsPath) {
            socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("no such stream"));
            continue;
        }
        // Here the token may also stand in the address, as "?token=...". Authorised passes an
        // empty one for plain requests, so those need the header.
        if (!Admitted(socket->peerAddress(), authorization, query.queryItemValue("token").toUtf8(), FSettings.Token)) {
            qCInfo(lcApi).noquote() << "event stream refused to" << peer;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
            continue;
        }
        qCInfo(lcApi).noquote() << "event stream opened by" << peer;
        // Ownership of the socket passes to FEvents, and from here on it counts in
        // EventClientCount.
        FEvents->AddClient(std::move(socket));
    }
}

void TRemoteApi::Handle(TRequest& request)
{
    // No exception may escape into Qt's event handling, so whatever a handler throws ends here as
    // a 500.
    try {
        if (Authorised(request))
            Route(request);
    } catch (const std::exception& e) {
        request.Error(500, QString::fromUtf8(e.what()));
    } catch (...) {
        request.Error(500, QStringLiteral("internal error"));
    }
}

bool TRemoteApi::Authorised(TRequest& request)
{
    if (Admitted(request.Peer, request.Authorization, {}, FSettings.Token))
        return true;
    // The two refusals differ for the client: with no token configured nothing it sends could
    // help, hence 403, while 401 tells it that a right token would be accepted.
    if (FSettings.Token.empty())
        request.Error(403, QStringLiteral("without a token the API serves only clients on the panel itself"));
    else
        request.Error(401, QStringLiteral("a valid bearer token is needed"));
    return false;
}

// Checks go from the shape of the path to the numbers in it and then to the registry. The method
// is checked once the path is known to be served, which keeps 404 for unknown paths and 405 for
// known paths with a wrong method.
void TRemoteApi::Route(TRequest& request)
{
    const QStringList& s = request.Segments;
    const QString& method = request.Method;
    auto wrongMethod = [&request] { request.Error(405, QStringLiteral("%1 is not served on %2").arg(request.Method, request.Path)); };
    if (s.size() == 1 && (s[0] == "systems" || s[0] == "openapi.json" || s[0] == "current" || s[0] == "selection")) {
        const bool get = s[0] == "systems" || s[0] == "openapi.json";
        if (method != (get ? "GET" : "POST"))
            return wrongMethod();
        if (s[0] == "systems")
            return GetSystems(request);
        if (s[0] == "openapi.json")
            return GetDescription(request);
        return s[0] == "current" ? PostCurrent(request) : PostSelection(request);
    }
    // Functions are served as a list (systems/5/functions) and singly (systems/5/functions/12).
    const bool functions = s.size() >= 3 && s.size() <= 4 && s[0] == "systems" && s[2] == "functions";
    // Files have a list and commands (systems/5/files/8/store) but no resource for a single file,
    // so four segments are not found.
    const bool files = (s.size() == 3 || s.size() == 5) && s[0] == "systems" && s[2] == "files";
    if (!functions && !files)
        return request.Error(404, QStringLiteral("no such resource: %1").arg(request.Path));
    const auto number = Number(s[1], TAllSystems::FirstNumber, TAllSystems::LastNumber);
    if (!number)
        return request.Error(404, QStringLiteral("systems are numbered 1 to 99"));
    // The pointer is used without a test because the number has just been checked against the
    // registry's own limits. The system need not be selected or on line.
    TNSSystem& system = *FRegistry.SystemByNumber(*number);
    if (s.size() == 3) {
        if (method != "GET")
            return wrongMethod();
        return functions ? GetFunctions(request, system) : GetFiles(request, system);
    }
    // The upper limit is that of 16 bits, so the later casts of the id lose nothing.
    const auto id = Number(s[3], 0, 65535);
    if (!id)
        return request.Error(404, QStringLiteral("%1 ids are 0 to 65535").arg(functions ? "function" : "file"));
    if (files) {
        if (method != "POST")
            return wrongMethod();
        return PostFileCommand(request, system, static_cast<std::uint16_t>(*id), s[4]);
    }
    if (method != "GET" && method != "PUT")
        return wrongMethod();
    const QString deviceKey = request.Query.queryItemValue("device");
    // No device parameter means DeviceAny, which lets each device of the system match; a key that
    // names no device is an error and not a wildcard.
    const auto device = deviceKey.isEmpty() ? std::optional<std::uint8_t>(DeviceAny) : DeviceOfKey(deviceKey);
    if (!device)
        return request.Error(400, QStringLiteral("device is camera, base or ocp"));
    // The first device in the system's order that shows the function, as the pages find it.
    for (std::size_t d = 0; d < system.DeviceCount(); ++d) {
        const std::uint8_t type = system.DeviceAt(d)->DeviceType();
        TNSFunctionBase* function = system.DeviceAt(d)->Functions().Find(static_cast<std::uint16_t>(*id));
        // A hidden function does not end the search, so a later device that shows the same id can
        // still serve it.
        if (!function || function->Availability() == AvailabilityHidden || (*device != DeviceAny && type != *device))
            continue;
        return method == "GET" ? GetFunction(request, *function, type) : PutFunction(request, *function, type);
    }
    request.Error(404, QStringLiteral("system %1 has no function %2").arg(*number).arg(*id));
}

void TRemoteApi::GetSystems(TRequest& request)
{
    QJsonArray systems;
    QJsonArray selection;
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
        TNSSystem& system = *FRegistry.SystemByNumber(n);
        // The index in the selection is negative for a system that is not selected.
        const bool selected = FRegistry.Selection().IndexOf(&system) >= 0;
        if (selected)
            selection.append(n);
        // A selected system is listed even while off line, so each number in "selection" has its
        // entry in "systems". Systems that are neither selected nor on line are left out.
        if (selected || system.Online())
            systems.append(SystemJson(system, FRegistry));
    }
    const TNSSystem* current = FRegistry.CurrentSystem();
    // "current" is null when there is no current system. PostCurrent and PostSelection end here as
    // well, so their clients get the state after the change.
    request.Reply(
        200,
        QJsonObject{{"systems", systems}, {"selection", selection}, {"current", current ? QJsonValue(current->Number()) : QJsonValue()}});
}

void TRemoteApi::GetFunctions(TRequest& request, TNSSystem& system)
{
    const QString deviceKey = request.Query.queryItemValue("device");
    const auto wanted = DeviceOfKey(deviceKey);
    // A missing parameter is no error; only a key that is given and names no device is refused.
    if (!deviceKey.isEmpty() && !wanted)
        return request.Error(400, QStringLiteral("device is camera, base or ocp"));
    QJsonArray functions;
    for (std::size_t d = 0; d < system.DeviceCount(); ++d) {
        TNSDevice* device = system.DeviceAt(d);
        if (wanted && device->DeviceType() != *wanted)
            continue;
        device->Functions().ForEach([&functions, device](TNSFunctionBase* f) {
            if (f->Availability() != AvailabilityHidden)
                functions.append(FunctionJson(*f, device->DeviceType()));
        });
    }
    request.Reply(200, QJsonObject{{"system", system.Number()}, {"functions", functions}});
}

void TRemoteApi::GetFunction(TRequest& request, TNSFunctionBase& function, std::uint8_t deviceType)
{
    request.Reply(200, FunctionJson(function, deviceType));
}

void TRemoteApi::PutFunction(TRequest& request, TNSFunctionBase& function, std::uint8_t deviceType)
{
    const auto body = request.BodyObject();
    if (!body)
        return;
    // The plan is made before anything is sent, so a refused body changes nothing on the device.
    // It carries its own status and text for the client.
    const TApiWrite write = PlanWrite(function, *body);
    if (write.Action == TApiWrite::Refused)
        return request.Error(write.Status, write.Error);
    // With no link no echo could come, so the client hears it now and does not wait for the whole
    // echo timeout.
    if (function.Links().empty())
        return request.Error(504, QStringLiteral("the device of function %1 is not connected").arg(function.Id()));
    qCInfo(lcApi).noquote() << "system" << function.System() << DeviceKey(deviceType) << "function" << function.Id()
                            << (write.Action == TApiWrite::Steps ? "stepped by" : "set to raw") << write.Amount << "by"
                            << request.Peer.toString();
    TNSFunctionBase* f = &function;
    // Any value message of the function after the write is the device's answer to it.
    FEvents->Watch(f, deviceType);
    // From here the pending entry owns the request. It is entered before the write goes out, so
    // that the echo finds it waiting, and the request is not touched again below.
    AnswerLater(
        request, f, FSettings.EchoTimeoutMs, [] { return true; },
        [f, deviceType](TRequest& r) { r.Reply(200, FunctionJson(*f, deviceType)); });
    if (write.Action == TApiWrite::Steps)
        f->SendSteps(write.Amount); // the knob's way, without its acceleration
    else
        f->SendValue(write.Amount);
}

void TRemoteApi::GetFiles(TRequest& request, TNSSystem& system)
{
    QJsonArray files;
    for (std::size_t d = 0; d < system.DeviceCount(); ++d) {
        TNSDevice* device = system.DeviceAt(d);
        // Not every device keeps files; one without them adds nothing to the list.
        if (!device->File())
            continue;
        TFilesList& list = device->File()->Files();
        for (std::size_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->Availability() != AvailabilityHidden)
                files.append(FileJson(*list.At(i), device->DeviceType()));
    }
    request.Reply(200, QJsonObject{{"system", system.Number()}, {"files", files}});
}

void TRemoteApi::PostFileCommand(TRequest& request, TNSSystem& system, std::uint16_t id, const QString& commandText)
{
    const auto command = FileCommandOf(commandText);
    if (!command)
        return request.Error(404, QStringLiteral("file commands are store, recall, rename, delete, protect and unprotect"));
    TNSFileFunction* file = nullptr;
    TNSDevice* owner = nullptr;
    // The loop stops at the first device that has the id, which leaves owner pointing at the
    // device the file came from.
    for (std::size_t d = 0; d < system.DeviceCount() && !file; ++d)
        if (TNSDevice* device = system.DeviceAt(d); device->File())
            if ((file = device->File()->Files().Find(id)))
                owner = device;
    if (!file || file->Availability() == AvailabilityHidden)
        return request.Error(404, QStringLiteral("system %1 has no file %2").arg(system.Number()).arg(id));
    if (!file->Supports(*command))
        return request.Error(409, QStringLiteral("file %1 does not offer %2").arg(id).arg(commandText));
    // One command at a time for each file: the wait below looks only at the file's state and could
    // not tell the results of two commands apart.
    if (file->FState == FileStateBusy)
        return request.Error(409, QStringLiteral("file %1 is busy").arg(id));
    QString name;
    // Only a rename reads the body. The other commands ignore it, so they may come without one.
    if (*command == FileRename) {
        const auto body = request.BodyObject();
        if (!body)
            return;
        // A missing name or one that is not a string reads as empty and is refused like an empty
        // one.
        name = body->value("name").toString();
        if (name.isEmpty())
            return request.Error(400, QStringLiteral("rename takes {\"name\": \"...\"}"));
    }
    qCInfo(lcApi).noquote() << "system" << system.Number() << DeviceKey(owner->DeviceType()) << "file" << id << commandText << name << "by"
                            << request.Peer.toString();
    // The callbacks share ownership of the file, so its state can still be read while the answer
    // is made, even if the list has let go of it.
    const std::shared_ptr<TNSFileFunction> held = owner->File()->Files().Hold(file);
    FEvents->Watch(file, owner->DeviceType());
    // A file's entry may come back (idle) before the command's result does.
    AnswerLater(
        request, file, FileBusyTimeoutMs + 1000, [held] { return held->FState != FileStateBusy && held->FState != FileStateIdle; },
        [held, owner](TRequest& r) {
            QJsonObject answer = FileJson(*held, owner->DeviceType());
            answer.insert("result", QString::fromStdString(StatusText(held->FState)));
            // Success gives 200 and failure 504. Any other state that ends the wait is taken as a
            // refusal: 409, with the state's text under both "result" and "error".
            if (held->FState == FileStateSuccessful)
                return r.Reply(200, answer);
            if (held->FState == FileStateFailed)
                return r.Error(504, QStringLiteral("the device did not finish the command"));
            answer.insert("error", answer.value("result"));
            r.Reply(409, answer);
        });
    // The file asks for the new name as it asks the operator; here the request gives it.
    const auto operatorAsk = FileHooks().AskName;
    FileHooks().AskName = [&name](std::string& typed, const std::string&, int) {
        typed = name.toStdString();
        return true;
    };
    held->SendValue(*command);
    // Puts the operator's question back, or later renames at the panel would take the name from
    // here.
    FileHooks().AskName = operatorAsk;
    FunctionChanged(file); // a command the file refused at once has its result already
}

void TRemoteApi::PostCurrent(TRequest& request)
{
    const auto body = request.BodyObject();
    if (!body)
        return;
    // A missing, non-numeric or fractional number becomes -1, for which the lookup finds no
    // system.
    const int number = body->value("system").toInt(-1);
    TNSSystem* system = FRegistry.SystemByNumber(number);
    if (!system)
        return request.Error(400, QStringLiteral("the body is {\"system\": n}, n from 1 to 99"));
    const int index = FRegistry.Selection().IndexOf(system);
    if (index < 0)
        return request.Error(409, QStringLiteral("system %1 is not selected").arg(number));
    qCInfo(lcApi).noquote() << "current system" << number << "chosen by" << request.Peer.toString();
    // FCurrent is a position in the selection and not a system number: with 4, 7 and 9 selected in
    // that order, {"system": 7} sets it to 1. That is why a system outside the selection has to be
    // refused above.
    FRegistry.FCurrent = index;
    FRegistry.FReturningCurrent = 0;
    // Told after FCurrent is set, so listeners that read the current system find the new one.
    FRegistry.Selection().Notify(number, SelectionChanged);
    if (OnCurrentChanged)
        OnCurrentChanged(number);
    GetSystems(request);
}

void TRemoteApi::PostSelection(TRequest& request)
{
    const auto body = request.BodyObject();
    if (!body)
        return;
    if (!body->value("systems").isArray())
        return request.Error(400, QStringLiteral("the body is {\"systems\": [numbers]}"));
    // The whole list is checked before anything is changed, so one bad entry leaves the selection
    // as it was. An empty list is valid and clears the selection.
    std::vector<TNSSystem*> chosen;
    for (const QJsonValue& item : body->value("systems").toArray()) {
        TNSSystem* system = FRegistry.SystemByNumber(item.toInt(-1));
        if (!system || !item.isDouble())
            return request.Error(400, QStringLiteral("systems are numbered 1 to 99"));
        // The operator can choose only cameras that answer; one already chosen may stay.
        if (!system->Online() && FRegistry.Selection().IndexOf(system) < 0)
            return request.Error(409, QStringLiteral("system %1 is not on line").arg(system->Number()));
        chosen.push_back(system);
    }
    qCInfo(lcApi).noquote() << "selection of" << chosen.size() << "systems made by" << request.Peer.toString();
    TSelectedSystems& selection = FRegistry.Selection();
    // Brings the selection to the wanted set by changing only what differs: with 2 and 5 selected,
    // [5, 8] removes 2, keeps 5 and adds 8. Going through the numbers makes repeated entries
    // harmless and adds new systems in ascending order, whatever order the client sent.
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
        TNSSystem* system = FRegistry.SystemByNumber(n);
        const bool wanted = std::find(chosen.begin(), chosen.end(), system) != chosen.end();
        const bool selected = selection.IndexOf(system) >= 0;
        if (wanted && !selected)
            selection.Add(system);
        else if (!wanted && selected)
            selection.Remove(system);
        // Wanted systems are activated even when they were selected before, while the others are
        // deactivated only if they are active.
        if (wanted)
            system->Activate();
        else if (system->Active())
            system->Deactivate();
    }
    // With nothing selected no position is valid, and -1 stands for no current system.
    if (selection.Count() == 0)
        FRegistry.FCurrent = -1;
    GetSystems(request);
}

void TRemoteApi::GetDescription(TRequest& request)
{
    // The path names a resource built into the program, so opening it fails only when the resource
    // was not built in.
    QFile file(QStringLiteral(":/api/openapi.json"));
    if (!file.open(QIODevice::ReadOnly))
        return request.Error(404, QStringLiteral("the description is missing"));
    request.ReplyRaw(file.readAll(), QByteArrayLiteral("application/json"));
}

// ---------------------------------------------------------------------------------- waiting

void TRemoteApi::AnswerLater(TRequest& request, TNSFunctionBase* function, int timeoutMs, std::function<bool()> done,
                             std::function<void(TRequest&)> answer)
{
    // Takes over the request by its address, so it must be a heap object that its former owner
    // gives up.
    auto pending = std::make_unique<TPending>();
    pending->Request.reset(&request);
    pending->Function = function;
    pending->Done = std::move(done);
    pending->Answer = std::move(answer);
    pending->Timer = platform::Scheduler().createTimer(timeoutMs);
    TPending* raw = pending.get();
    // The callback keeps a plain pointer to the entry; Finish looks it up in FPending before using
    // it.
    pending->Timer->OnTimer = [this, raw] { Finish(raw, [](TRequest& r) { r.Error(504, QStringLiteral("the device did not answer")); }); };
    pending->Timer->setEnabled(true);
    FPending.push_back(std::move(pending));
}

void TRemoteApi::FunctionChanged(TNSFunctionBase* function)
{
    // One change can answer several requests that wait for the same function. The index moves on
    // only when an entry stays, because Finish erases the entry and the next one slides into its
    // place.
    for (std::size_t i = 0; i < FPending.size();) {
        TPending* pending = FPending[i].get();
        if (pending->Function == function && pending->Done()) {
            const auto answer = pending->Answer;
            Finish(pending, answer);
        } else {
            ++i;
        }
    }
}

void TRemoteApi::FunctionGone(TNSFunctionBase* function)
{
    // These entries must end now, as they would keep a pointer to a function that is gone. Their
    // own answers are not used because they may read that function.
    for (std::size_t i = 0; i < FPending.size();) {
        if (FPending[i]->Function == function)
            Finish(FPending[i].get(), [](TRequest& r) { r.Error(504, QStringLiteral("the device took the function away")); });
        else
            ++i;
    }
}

void TRemoteApi::Finish(TPending* pending, const std::function<void(TRequest&)>& answer)
{
    // Compares addresses only, so a pointer to an entry that has already ended is harmless and the
    // call does nothing.
    const auto at = std::find_if(FPending.begin(), FPending.end(), [pending](const auto& p) { return p.get() == pending; });
    if (at == FPending.end())
        return;
    // The entry leaves the list before the answer runs, so anything the answer sets off cannot
    // find it and finish it again. The entry, its timer and its request are freed on return.
    std::unique_ptr<TPending> finished = std::move(*at);
    FPending.erase(at);
    answer(*finished->Request);
}
