/*
 * Runs the camctl commands as HTTP requests to a panel and prints the JSON answers as
 * tab-separated lines and exit codes. Commands build a path and pass it to Call, which blocks in a
 * local event loop until the reply or the timeout. An answer other than 200 goes to Failure, which
 * turns the status into a message and an exit code. Watch first fetches the function list, then
 * joins it with the events of a web socket. Discover, Dump and the writes share the connection
 * options and the two output streams held by the object.
 */
#include "ApiCamCtl.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <functional>
#include <limits>
#include <map>
#include <ostream>

namespace {

// The kind numbers camctl prints, by the names the API gives.
int KindNumber(const QString& kind)
{
    // The position in this array is the number printed, so the order must stay: "list" gives 3. A
    // kind that is not here, or a missing one, gives 6.
    static const char* const names[] = {"analog", "mode", "switch", "list", "text", "measured"};
    for (int i = 0; i < 6; ++i)
        if (kind == names[i])
            return i;
    return 6;
}

// One line of tab-separated columns: device, id, name, kind number, text. A function without a
// name shows "-", so the column is never empty and a script can split by position. Watch uses this
// for its events as well, which keeps both outputs alike.
std::string FunctionLine(const QJsonObject& f)
{
    const QString name = f.value("name").toString();
    return (f.value("device").toString() + '\t' + QString::number(f.value("id").toInt()) + '\t' + (name.isEmpty() ? "-" : name) + '\t' +
            QString::number(KindNumber(f.value("kind").toString())) + '\t' + f.value("text").toString() + '\n')
        .toStdString();
}

// Runs the event loop until the condition holds or the time is over (0: never); the condition.
bool Await(const std::function<bool()>& condition, int timeoutMs)
{
    // A nested loop lets network replies and socket messages be handled while the caller stands
    // still. The condition is polled every 5 ms, so no signal has to be wired to each kind of
    // wait.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(5);
    // The loop is the context object of the timer, so a timeout still pending when Await returns
    // is dropped together with the loop.
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Tested first, so that a condition already met costs no wait. It is evaluated again after the
    // loop, so one that comes true just as the time runs out still counts as met.
    if (!condition())
        loop.exec();
    return condition();
}

} // namespace

TApiCamCtl::TApiCamCtl(const TCamCtlOptions& options, std::ostream& out, std::ostream& err) : FOptions(options), FOut(out), FErr(err)
{
    FHttp.setProxy(QNetworkProxy::NoProxy);
}

// Sends one request and waits for it. Status stays 0 when the time runs out, and is also 0 when
// the connection fails, because the reply then carries no HTTP status. A body that is not a JSON
// object leaves Json empty, and its fields then read as empty strings or arrays.
TApiCamCtl::TAnswer TApiCamCtl::Call(const QByteArray& method, const QString& path, const QJsonObject& body, int timeoutMs)
{
    QUrl url(QString::fromStdString(FOptions.ApiUrl));
    const QUrl relative(QStringLiteral("api/v1/") + path);
    url.setPath(url.path().endsWith('/') ? url.path() : url.path() + '/');
    QNetworkRequest request(url.resolved(relative));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!FOptions.Token.empty())
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(FOptions.Token));
    // An empty object is sent as no body at all, which is how the GET requests and the file
    // commands without a name go out.
    QNetworkReply* reply = FHttp.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    Await([reply] { return reply->isFinished(); }, timeoutMs);
    TAnswer answer;
    if (reply->isFinished())
        answer = {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QJsonDocument::fromJson(reply->readAll()).object()};
    // Ends a request that is still running after a timeout. The reply is read above before this,
    // since abort closes it, and deleteLater leaves the deletion to the event loop.
    reply->abort();
    reply->deleteLater();
    return answer;
}

// The caller chooses what 404 means: Write passes ExitNoFunction, the listing commands pass
// ExitNoSystem. The other statuses mean the same for each command.
int TApiCamCtl::Failure(const TAnswer& answer, int notFound)
{
    const std::string why = answer.Json.value("error").toString().toStdString();
    switch (answer.Status) {
    case 0:
        FErr << "camctl: the panel at " << FOptions.ApiUrl << " did not answer\n";
        return ExitNoSystem;
    case 400:
    case 409:
        FErr << "camctl: " << why << "\n";
        return ExitRefused;
    case 404:
        FErr << "camctl: " << why << "\n";
        return notFound;
    case 504:
        FErr << "camctl: " << why << "\n";
        return ExitTimeout;
    default:
        FErr << "camctl: the panel answered " << answer.Status << (why.empty() ? "" : ": " + why) << "\n";
        return ExitFailure;
    }
}

// Leaves the device filter to the panel where a request takes one, for example "?device=camera".
// With DeviceAny nothing is added. Events and files are requested without it, so Watch and Files
// filter with Wanted instead.
QString TApiCamCtl::DeviceQuery() const
{
    return FOptions.DeviceType == DeviceAny ? QString() : QStringLiteral("?device=") + DeviceName(FOptions.DeviceType);
}

bool TApiCamCtl::Wanted(const QString& device) const
{
    return FOptions.DeviceType == DeviceAny || device == DeviceName(FOptions.DeviceType);
}

// Systems that are listed but offline are skipped and not counted, so a panel that knows only such
// systems ends in ExitNoSystem. Within an online system, a device that is offline is still named.
int TApiCamCtl::Discover()
{
    const TAnswer answer = Call("GET", "systems", {}, FOptions.TimeoutMs);
    if (answer.Status != 200)
        return Failure(answer, ExitNoSystem);
    int found = 0;
    for (const QJsonValue item : answer.Json.value("systems").toArray()) {
        const QJsonObject system = item.toObject();
        if (!system.value("online").toBool())
            continue;
        ++found;
        FOut << "system " << system.value("number").toInt() << ":";
        for (const QJsonValue d : system.value("devices").toArray()) {
            const QJsonObject device = d.toObject();
            FOut << " " << device.value("type").toString().toStdString() << " "
                 << (device.value("online").toBool()
                         ? device.value("host").toString().toStdString() + ":" + std::to_string(device.value("port").toInt())
                         : std::string("offline"));
        }
        FOut << "\n";
    }
    if (found == 0) {
        FErr << "camctl: nothing answered\n";
        return ExitNoSystem;
    }
    return ExitOk;
}

int TApiCamCtl::Dump(int system)
{
    const TAnswer answer = Call("GET", QStringLiteral("systems/%1/functions%2").arg(system).arg(DeviceQuery()), {}, FOptions.TimeoutMs);
    if (answer.Status != 200)
        return Failure(answer, ExitNoSystem);
    const QJsonArray functions = answer.Json.value("functions").toArray();
    if (functions.isEmpty()) {
        FErr << "camctl: system " << system << " is not in use on the panel\n";
        return ExitNoSystem;
    }
    for (const QJsonValue f : functions)
        FOut << FunctionLine(f.toObject());
    return ExitOk;
}

// Shared by Set and Step: the body's single key, "value", "text" or "step", tells the panel how to
// read the write. The line printed is the text in the panel's answer, not what was typed.
int TApiCamCtl::Write(int system, std::uint16_t id, const QJsonObject& body)
{
    const TAnswer answer =
        Call("PUT", QStringLiteral("systems/%1/functions/%2%3").arg(system).arg(id).arg(DeviceQuery()), body, FOptions.TimeoutMs);
    if (answer.Status != 200)
        return Failure(answer, ExitNoFunction);
    FOut << answer.Json.value("text").toString().toStdString() << "\n";
    return ExitOk;
}

int TApiCamCtl::Set(int system, std::uint16_t id, const std::string& value)
{
    // A whole number as camctl reads it is a value; anything else is a label.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]{0,8})$"));
    // At most nine digits match, so toInt cannot overflow: 999999999 goes out as a number, while
    // 1000000000, 010 and 2.5 go out as text for the panel to judge.
    const QString text = QString::fromStdString(value);
    if (number.match(text).hasMatch())
        return Write(system, id, {{"value", text.toInt()}});
    return Write(system, id, {{"text", text}});
}

int TApiCamCtl::Step(int system, std::uint16_t id, int steps) { return Write(system, id, {{"step", steps}}); }

int TApiCamCtl::NotThroughTheApi(const char* command)
{
    FErr << "camctl: " << command << " works on the devices directly, not through --api\n";
    return ExitUsage;
}

int TApiCamCtl::Alarm(int, std::uint16_t, bool) { return NotThroughTheApi("alarm"); }
int TApiCamCtl::SaveFile(int, std::uint16_t, const std::string&) { return NotThroughTheApi("save"); }
int TApiCamCtl::LoadFile(int, std::uint16_t, const std::string&, bool) { return NotThroughTheApi("load"); }

int TApiCamCtl::Watch(int system, int durationMs)
{
    // The names and kinds of the functions, which the events do not repeat.
    const TAnswer answer = Call("GET", QStringLiteral("systems/%1/functions").arg(system), {}, FOptions.TimeoutMs);
    if (answer.Status != 200)
        return Failure(answer, ExitNoSystem);
    // Keyed by device and id together, because two devices of one system can each have a function
    // with the same id.
    std::map<std::pair<QString, int>, QJsonObject> known;
    for (const QJsonValue f : answer.Json.value("functions").toArray())
        known[{f.toObject().value("device").toString(), f.toObject().value("id").toInt()}] = f.toObject();

    TStopSignals stop;
    QWebSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        for (const QJsonValue item : QJsonDocument::fromJson(text.toUtf8()).array()) {
            const QJsonObject event = item.toObject();
            if (event.value("event") != "value" || !Wanted(event.value("device").toString()))
                continue;
            // A copy, filled with the event's fields, so the stored entry keeps its name and kind.
            // An event for a function that was not in the list finds an empty object and prints
            // with "-" as name and 6 as kind.
            QJsonObject f = known[{event.value("device").toString(), event.value("id").toInt()}];
            f.insert("device", event.value("device"));
            f.insert("id", event.value("id"));
            f.insert("text", event.value("text"));
            FOut << FunctionLine(f);
        }
        // Flushed after each message, so a script reading through a pipe sees a change when it
        // happens.
        FOut.flush();
    });
    QUrl url(QString::fromStdString(FOptions.ApiUrl));
    // Web sockets have schemes of their own; an API reached over https gets an encrypted event
    // stream too.
    url.setScheme(url.scheme() == "https" ? "wss" : "ws");
    url.setPath(QStringLiteral("/api/v1/events"));
    url.setQuery(QStringLiteral("systems=%1").arg(system));
    QNetworkRequest request(url);
    if (!FOptions.Token.empty())
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(FOptions.Token));
    socket.open(request);
    bool timeUp = false;
    // A duration of 0 or less becomes the longest interval an int can hold, about 24 days, so in
    // practice a signal or the panel ends the watch.
    QTimer::singleShot(durationMs > 0 ? durationMs : std::numeric_limits<int>::max(), [&timeUp] { timeUp = true; });
    // Await gets no timeout of its own here; time, stop signal and a closed socket are all part of
    // the condition.
    Await([&] { return timeUp || stop.Requested() || socket.state() == QAbstractSocket::UnconnectedState; }, 0);
    // When neither the time nor a signal ended the wait, the socket did, either by closing or by
    // never connecting.
    const bool lost = !timeUp && !stop.Requested();
    socket.close();
    FOut.flush();
    if (lost) {
        FErr << "camctl: the panel closed the event stream\n";
        return ExitFailure;
    }
    return ExitOk;
}

int TApiCamCtl::Files(int system)
{
    const TAnswer answer = Call("GET", QStringLiteral("systems/%1/files").arg(system), {}, FOptions.TimeoutMs);
    if (answer.Status != 200)
        return Failure(answer, ExitNoSystem);
    for (const QJsonValue item : answer.Json.value("files").toArray()) {
        const QJsonObject f = item.toObject();
        if (!Wanted(f.value("device").toString()))
            continue;
        QStringList commands;
        for (const QJsonValue c : f.value("commands").toArray())
            commands << c.toString();
        FOut << (QString::number(f.value("id").toInt()) + '\t' + f.value("type").toString() + '\t' + f.value("name").toString() + '\t' +
                 commands.join(',') + '\t' + f.value("state").toString() + '\t' + f.value("device").toString() + '\n')
                    .toStdString();
    }
    return ExitOk;
}

int TApiCamCtl::FileCommand(int system, std::uint16_t id, const std::string& command, const std::string& name)
{
    static const QStringList commands{"store", "recall", "rename", "delete", "protect", "unprotect"};
    if (!commands.contains(QString::fromStdString(command))) {
        FErr << "camctl: COMMAND is store, recall, rename, delete, protect or unprotect\n";
        return ExitUsage;
    }
    // Both sides must agree: "rename" without a name and "store" with one are each refused, before
    // anything is sent.
    if ((command == "rename") != !name.empty()) {
        FErr << "camctl: rename, and only rename, takes a NAME\n";
        return ExitUsage;
    }
    const QJsonObject body = name.empty() ? QJsonObject{} : QJsonObject{{"name", QString::fromStdString(name)}};
    // The panel answers once the file command has ended, so the time a file may stay busy is added
    // to the usual timeout.
    const TAnswer answer = Call("POST", QStringLiteral("systems/%1/files/%2/%3").arg(system).arg(id).arg(QString::fromStdString(command)),
                                body, FileBusyTimeoutMs + FOptions.TimeoutMs);
    if (answer.Status == 200) {
        FOut << answer.Json.value("result").toString().toStdString() << "\n";
        return ExitOk;
    }
    // A 409 with a "result" tells how the file command itself ended and is printed with the
    // command and file. A 409 without one falls through to Failure, which prints the "error" text.
    if (answer.Status == 409 && answer.Json.contains("result")) {
        FErr << "camctl: " << command << " of file " << id << ": " << answer.Json.value("result").toString().toStdString() << "\n";
        return ExitRefused;
    }
    return Failure(answer, ExitNoFunction);
}
