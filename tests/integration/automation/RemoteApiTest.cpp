// The remote API in front of a registry that finds the simulator's devices over loopback: HTTP
// answers and errors, writes reaching the camera, the event stream and the access rules.
#include "CamsimRegistry.h"

#include "automation/uApiJson.h"
#include "automation/uRemoteApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QWebSocket>

#include <memory>

namespace {

// Holds the outcome of one HTTP call. status stays 0 when no HTTP status arrived, and json is an
// empty object when the body is missing, is not JSON or is an array.
struct Answer {
    int status = 0;
    QJsonObject json;
};

// Client and API live on the test's own thread, so a reply can only arrive while the event loop
// runs. Waits therefore go through Until and its condition, not through calls that block.
struct RemoteApiTest : ::testing::Test, CamsimRegistry {
    std::unique_ptr<TRemoteApi> Api;
    QNetworkAccessManager Http;
    QString Host = QStringLiteral("127.0.0.1");
    QByteArray Token; // what the client presents

    // A proxy configured on the machine must not get between the test and the loopback addresses
    // it calls.
    RemoteApiTest() { Http.setProxy(QNetworkProxy::NoProxy); }
    // The API holds a reference to the registry of the base class, so it goes first, before Http
    // and well before that base is torn down.
    ~RemoteApiTest() override { Api.reset(); }

    // An empty token leaves the API without one, which the access tests rely on. No port is set
    // here: clients ask Api->Port() once Start has succeeded. The function returns void because
    // ASSERT_TRUE needs that.
    void StartApi(const std::string& token = {}, const std::string& address = "127.0.0.1")
    {
        TRemoteApiSettings settings;
        settings.Token = token;
        settings.ListenAddress = address;
        Api = std::make_unique<TRemoteApi>(*Registry, settings);
        QString error;
        ASSERT_TRUE(Api->Start(error)) << error.toStdString();
    }

    // Camsim's system 1 (and more), selected through the API with every function listed.
    void StartSelected(const QStringList& camsimArguments, const QJsonArray& systems = {1})
    {
        // The order matters: the simulator has to run before its systems can come on line, and a
        // selection naming a system that is off line is answered with 409.
        StartCamsim(camsimArguments);
        StartApi();
        // Waits for each requested system, not just the first, because the POST below names them
        // all at once and must get 200.
        ASSERT_TRUE(Until([this, systems] {
            for (const QJsonValue n : systems)
                if (!Registry->SystemByNumber(n.toInt())->Online())
                    return false;
            return true;
        }));
        ASSERT_EQ(Call("POST", "/api/v1/selection", QJsonObject{{"systems", systems}}).status, 200);
        // Being selected is not enough for the tests: the functions arrive afterwards. The gain
        // mode of system 1 stands for them, complete and with its links. Other systems are not
        // checked, so a test that needs a function of system 2 waits for it itself, and system 1
        // must be among those selected.
        ASSERT_TRUE(Until([this] {
            const TNSFunctionBase* mode = Registry->SystemByNumber(1)->FindFunction(1026, DeviceCamera);
            return mode && mode->FInfoComplete && !mode->Links().empty();
        }));
    }

    // Sends one request and waits for its answer. rawBody takes precedence over body, which lets a
    // test send broken JSON or a bare array exactly as written.
    Answer Call(const QByteArray& method, const QString& path, const QJsonObject& body = {}, const QByteArray& rawBody = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2%3").arg(Host).arg(Api->Port()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // With no token the header is left out altogether, so a missing token and a wrong one can
        // be tested apart.
        if (!Token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + Token);
        // An empty object means no body at all. A test that wants to send {} passes it as rawBody,
        // as the rename case without a name does.
        const QByteArray bytes = !rawBody.isEmpty() ? rawBody : body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson();
        QNetworkReply* reply = Http.sendCustomRequest(request, method, bytes);
        // The limit has to exceed the time the API itself waits for a silent device, or the 504
        // would never be seen. EXPECT is used because a function that returns a value cannot
        // contain ASSERT.
        EXPECT_TRUE(Until([reply] { return reply->isFinished(); }, 30000)) << method.toStdString() << " " << path.toStdString();
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      QJsonDocument::fromJson(reply->readAll()).object()};
        reply->deleteLater();
        return answer;
    }

    // A WebSocket on the event stream that keeps every event it receives.
    struct Listener {
        QWebSocket Socket;
        std::vector<QJsonObject> Messages;
        std::vector<int> FrameOf; // of each message: the number of the WebSocket message it came in
        // Numbers the frames from 0. Two frames carrying three events and one event give FrameOf
        // 0, 0, 0, 1, so equal numbers mean that events travelled together.
        int Frames = 0;
        // Kept as a flag because an unconnected state alone does not tell a socket that was closed
        // from one that has not connected yet.
        bool Closed = false;
        int Count(const QString& event) const
        {
            return int(std::count_if(Messages.begin(), Messages.end(), [&](const QJsonObject& m) { return m.value("event") == event; }));
        }
    };
    // Opens a stream and returns once it is connected or closed. Connected does not mean admitted:
    // a refusal comes as a WebSocket close code, after the handshake, so a test for it has to wait
    // for Closed. The query includes its own question mark.
    std::unique_ptr<Listener> Listen(const QString& query = {})
    {
        auto listener = std::make_unique<Listener>();
        // The handlers capture the heap object rather than the unique_ptr, so they stay valid when
        // ownership moves to the caller.
        Listener* l = listener.get();
        QObject::connect(&l->Socket, &QWebSocket::textMessageReceived,
                         [l](const QString& text) {
                             const QJsonDocument message = QJsonDocument::fromJson(text.toUtf8());
                             EXPECT_TRUE(message.isArray()) << text.toStdString(); // every message is a list of events
                             for (const QJsonValue event : message.array()) {
                                 // Both vectors grow in step: index i in one and in the other
                                 // describes the same event, which the search for a run of changes
                                 // depends on.
                                 l->Messages.push_back(event.toObject());
                                 l->FrameOf.push_back(l->Frames);
                             }
                             ++l->Frames;
                         });
        QObject::connect(&l->Socket, &QWebSocket::disconnected, [l] { l->Closed = true; });
        l->Socket.setProxy(QNetworkProxy::NoProxy);
        // Neither Host nor Token is used here, so a stream presents a token only when the query
        // carries it.
        l->Socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events%2").arg(Api->Port()).arg(query)));
        // The result is dropped on purpose of the callers: they check the state, the closing or
        // the client count themselves.
        Until([l] { return l->Socket.state() == QAbstractSocket::ConnectedState || l->Closed; });
        return listener;
    }
};

TEST_F(RemoteApiTest, EveryEndpointAnswersAndRefusesWithTheRightStatus)
{
    // Two systems are simulated but only system 1 is selected. That is what makes system 3 "not
    // selected" and system 5 "not on line" in the table.
    StartSelected({"--systems", "1-2"});
    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        const char* says; // in the error text; empty for a success
    };
    // 513 is Gain/Red (analog, 0 to 99), 1026 the gain mode (labels), 542 the iris (steps only),
    // 1055 the camera type (read-only).
    const Case cases[] = {
        {"GET", "/api/v1/systems", {}, 200, ""},
        {"GET", "/api/v1/openapi.json", {}, 200, ""},
        {"GET", "/api/v1/systems/1/functions", {}, 200, ""},
        {"GET", "/api/v1/systems/1/functions?device=base", {}, 200, ""},
        {"GET", "/api/v1/systems/1/functions?device=crane", {}, 400, "device is camera, base or ocp"},
        {"GET", "/api/v1/systems/1/functions/513", {}, 200, ""},
        {"GET", "/api/v1/systems/1/functions/513?device=ocp", {}, 404, "system 1 has no function 513"},
        {"GET", "/api/v1/systems/1/functions/65000", {}, 404, "system 1 has no function 65000"},
        {"GET", "/api/v1/systems/1/functions/70000", {}, 404, "function ids are 0 to 65535"},
        {"GET", "/api/v1/systems/0/functions", {}, 404, "systems are numbered 1 to 99"},
        {"GET", "/api/v1/systems/100/functions", {}, 404, "systems are numbered 1 to 99"},
        {"GET", "/api/v1/systems/one/functions", {}, 404, "systems are numbered 1 to 99"},
        {"GET", "/api/v1/cameras", {}, 404, "no such resource"},
        {"GET", "/elsewhere", {}, 404, "no such resource"},
        {"DELETE", "/api/v1/systems/1/functions/513", {}, 405, "DELETE is not served"},
        {"PUT", "/api/v1/systems", {}, 405, "PUT is not served"},
        {"PUT", "/api/v1/systems/1/functions/513", "{\"value\": ", 400, "the body is a JSON object"},
        {"PUT", "/api/v1/systems/1/functions/513", "[70]", 400, "the body is a JSON object"},
        {"PUT", "/api/v1/systems/1/functions/513", R"({"value": 70, "step": 1})", 400, "one of \"value\", \"text\" or \"step\""},
        {"PUT", "/api/v1/systems/1/functions/513", R"({"value": 100})", 400, "the range of function 513 is 0 to 99"},
        {"PUT", "/api/v1/systems/1/functions/513", R"({"value": 12.5})", 400, "whole number"},
        {"PUT", "/api/v1/systems/1/functions/513", R"({"value": "70"})", 400, "whole number"},
        {"PUT", "/api/v1/systems/1/functions/513", R"({"step": 0})", 400, "a step is -127 to 127"},
        {"PUT", "/api/v1/systems/1/functions/513", R"({"step": 200})", 400, "a step is -127 to 127"},
        {"PUT", "/api/v1/systems/1/functions/1026", R"({"text": "loud"})", 400, "function 1026 has no such label"},
        {"PUT", "/api/v1/systems/1/functions/1026", R"({"value": 7})", 400, "7 is not among the values of function 1026"},
        {"PUT", "/api/v1/systems/1/functions/542", R"({"value": 50})", 400, "function 542 takes steps only"},
        {"PUT", "/api/v1/systems/1/functions/1055", R"({"value": 1})", 409, "function 1055 is read-only"},
        {"POST", "/api/v1/current", R"({"system": 3})", 409, "system 3 is not selected"},
        {"POST", "/api/v1/current", R"({"system": "1"})", 400, "the body is {\"system\": n}"},
        {"POST", "/api/v1/selection", R"({"systems": [1, 100]})", 400, "systems are numbered 1 to 99"},
        {"POST", "/api/v1/selection", R"({"systems": [1, 5]})", 409, "system 5 is not on line"},
        {"POST", "/api/v1/selection", R"({"chosen": [1]})", 400, "the body is {\"systems\": [numbers]}"},
        {"GET", "/api/v1/systems/1/files", {}, 200, ""},
        {"POST", "/api/v1/systems/1/files/9/store", {}, 404, "system 1 has no file 9"},
        {"POST", "/api/v1/systems/1/files/3/jump", {}, 404, "file commands are store, recall"},
        {"POST", "/api/v1/systems/1/files/5/rename", R"({"name": "x"})", 409, "file 5 does not offer rename"},
        {"POST", "/api/v1/systems/1/files/3/rename", "{}", 400, "rename takes {\"name\""},
        {"GET", "/api/v1/systems/1/files/3/store", {}, 405, "GET is not served"},
    };
    // The file list fills some time after selection. The table refers to files 3 and 5, and with
    // fewer than five files the rename of file 5 would get 404 instead of the expected 409.
    ASSERT_TRUE(Until([this] { return Call("GET", "/api/v1/systems/1/files").json.value("files").toArray().size() >= 5; }));
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + " " + c.path.toUtf8() + " " + c.body).toStdString());
        // The body goes in as rawBody so that malformed JSON reaches the server unchanged. No case
        // in the table is an accepted write, so the cases do not depend on each other's effects.
        const Answer answer = Call(c.method, c.path, {}, c.body);
        EXPECT_EQ(answer.status, c.status);
        // An empty text marks a success, which must then carry a non-empty JSON object. A reply
        // that was not JSON would parse to an empty one and fail here.
        if (*c.says)
            EXPECT_TRUE(answer.json.value("error").toString().contains(QString::fromUtf8(c.says)))
                << answer.json.value("error").toString().toStdString();
        else
            EXPECT_FALSE(answer.json.isEmpty());
    }
    // raw is the number the model stores, compared after the table's refused write to the same
    // read-only function.
    EXPECT_EQ(Registry->SystemByNumber(1)->FindFunction(1055, DeviceCamera)->Value(),
              Call("GET", "/api/v1/systems/1/functions/1055").json.value("raw").toInt());

    // What the answers hold.
    const QJsonObject systems = Call("GET", "/api/v1/systems").json;
    // System 2 is on line too, but the selection lists only what was selected.
    EXPECT_EQ(systems.value("selection").toArray(), (QJsonArray{1}));
    EXPECT_EQ(systems.value("current").toInt(), 1);
    ASSERT_GE(systems.value("systems").toArray().size(), 2);
    const QJsonObject first = systems.value("systems").toArray()[0].toObject();
    EXPECT_EQ(first.value("number").toInt(), 1);
    EXPECT_TRUE(first.value("online").toBool());
    EXPECT_EQ(first.value("devices").toArray().size(), 3);
    const QJsonObject mode = Call("GET", "/api/v1/systems/1/functions/1026").json;
    EXPECT_EQ(mode.value("kind").toString(), "mode");
    EXPECT_EQ(mode.value("labels").toArray()[0].toObject().value("text").toString(), "-3 dB");
    EXPECT_TRUE(Call("GET", "/api/v1/systems/1/functions/1055").json.value("readOnly").toBool());
    const QJsonArray baseFunctions = Call("GET", "/api/v1/systems/1/functions?device=base").json.value("functions").toArray();
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(baseFunctions.isEmpty());
    for (const QJsonValue f : baseFunctions)
        EXPECT_EQ(f.toObject().value("device").toString(), "base");
    EXPECT_EQ(Call("GET", "/api/v1/openapi.json").json.value("openapi").toString(), "3.0.3");
}

// No wait follows a PUT in this test: when the answer arrives, the model must already hold the
// value the device echoed.
TEST_F(RemoteApiTest, AWriteReachesTheCameraAndIsAnsweredWithItsEcho)
{
    StartSelected({});
    TNSFunctionBase* gain = Registry->SystemByNumber(1)->FindFunction(513, DeviceCamera);
    struct WriteCase {
        int id;
        QJsonObject body;
        const char* text; // as the answer and the model show it afterwards
    };
    // The cases build on each other, so their order counts: 70 with a step of -4 gives 66. Gain 0
    // is shown with two digits as "00". The gain mode can be set by label or by number, where 4
    // reads "+9 dB".
    const WriteCase cases[] = {
        {513, {{"value", 70}}, "70"},         {513, {{"step", -4}}, "66"},     {513, {{"value", 0}}, "00"},
        {1026, {{"text", "+3 dB"}}, "+3 dB"}, {1026, {{"value", 4}}, "+9 dB"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.body).toJson(QJsonDocument::Compact).toStdString());
        const Answer answer = Call("PUT", QStringLiteral("/api/v1/systems/1/functions/%1").arg(c.id), c.body);
        EXPECT_EQ(answer.status, 200) << answer.json.value("error").toString().toStdString();
        EXPECT_EQ(answer.json.value("text").toString(), c.text);
        const TNSFunctionBase* f = Registry->SystemByNumber(1)->FindFunction(static_cast<std::uint16_t>(c.id), DeviceCamera);
        EXPECT_EQ(f->FormatValue(f->Value()), c.text); // the model holds what the device echoed
    }
    // The last gain case wrote 0. The numeric display value is 0 where the formatted text is "00".
    EXPECT_EQ(gain->DisplayValue(), 0);

    // Steps of a function that takes steps only go out unaccelerated and come back as the new value.
    const TNSFunctionBase* iris = Registry->SystemByNumber(1)->FindFunction(542, DeviceCamera);
    // Only a change is required of the iris, not a particular amount, so the old value is kept for
    // comparison.
    const std::int32_t before = iris->Value();
    const Answer stepped = Call("PUT", "/api/v1/systems/1/functions/542", {{"step", 3}});
    EXPECT_EQ(stepped.status, 200);
    EXPECT_EQ(stepped.json.value("raw").toInt(), iris->Value());
    EXPECT_NE(iris->Value(), before);
}

TEST_F(RemoteApiTest, SelectionCurrentSystemAndFileCommandsActAsTheOperatorDoes)
{
    StartSelected({"--systems", "1-3"});
    // Sent as 3, 1 and reported as 1, 3: the answer gives the selection in numeric order, not in
    // the order of the request.
    Answer answer = Call("POST", "/api/v1/selection", QJsonObject{{"systems", QJsonArray{3, 1}}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json.value("selection").toArray(), (QJsonArray{1, 3}));
    EXPECT_TRUE(Registry->SystemByNumber(3)->Active());
    // System 3 has to be in the selection at this point, since making an unselected system current
    // is refused with 409.
    answer = Call("POST", "/api/v1/current", QJsonObject{{"system", 3}});
    EXPECT_EQ(answer.json.value("current").toInt(), 3);
    EXPECT_EQ(Registry->CurrentSystem()->Number(), 3);
    // The new list replaces the old one. System 1 drops out and becomes inactive, while system 3
    // remains current because it is still selected.
    answer = Call("POST", "/api/v1/selection", QJsonObject{{"systems", QJsonArray{3}}});
    EXPECT_EQ(answer.json.value("selection").toArray(), (QJsonArray{3}));
    EXPECT_FALSE(Registry->SystemByNumber(1)->Active());
    EXPECT_EQ(Registry->CurrentSystem()->Number(), 3);

    // System 1 was deselected just above, yet its files are still listed and accept the commands
    // below.
    ASSERT_TRUE(Until([this] { return Call("GET", "/api/v1/systems/1/files").json.value("files").toArray().size() >= 5; }));
    struct FileCase {
        const char* path;
        QJsonObject body;
        int status;
        const char* result;
    };
    // A sequence on file 3: protecting it makes the next store fail as "ReadOnly", and it must be
    // unprotected before the rename. File 2 was never stored here, so its recall reports an empty
    // file. Results are compared letter for letter.
    const FileCase cases[] = {
        {"3/store", {}, 200, "Succesful"},
        {"3/protect", {}, 200, "Succesful"},
        {"3/store", {}, 409, "ReadOnly"},
        {"3/unprotect", {}, 200, "Succesful"},
        {"3/rename", {{"name", "Night"}}, 200, "Succesful"},
        {"2/recall", {}, 409, "Empty file"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path);
        answer = Call("POST", QStringLiteral("/api/v1/systems/1/files/%1").arg(c.path), c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.json.value("result").toString(), c.result);
    }
    // Reads the list afresh and without waiting: once the rename has been answered, the new name
    // must already show.
    const QJsonArray files = Call("GET", "/api/v1/systems/1/files").json.value("files").toArray();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QJsonValue& f) { return f.toObject().value("name") == "Night"; }));
}

TEST_F(RemoteApiTest, AFileCommandTheDeviceNeverAnswersTimesOut)
{
    StartSelected({"--file-fault", "never-answer"});
    // One file is enough here, unlike in the other file tests, because the fault concerns the
    // commands and not the list.
    ASSERT_TRUE(Until([this] { return !Call("GET", "/api/v1/systems/1/files").json.value("files").toArray().isEmpty(); }));
    const Answer answer = Call("POST", "/api/v1/systems/1/files/1/store");
    EXPECT_EQ(answer.status, 504);

    // A client that gives up first: its answer, when it comes, goes nowhere.
    QNetworkReply* given = Http.post(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/systems/1/files/2/store").arg(Api->Port()))), QByteArray());
    // The condition is never true, so this simply runs the event loop for 100 ms. The request gets
    // out and the command is under way before the client aborts.
    Until([] { return false; }, 100);
    given->abort();
    given->deleteLater();
    Until([] { return false; }, 15000); // past the command's time-out
    // An ordinary answer shows that the API survived finishing a command whose client had gone.
    EXPECT_EQ(Call("GET", "/api/v1/systems").status, 200);
}

TEST_F(RemoteApiTest, TheEventStreamCarriesDriftChangesThroughItsFilter)
{
    // The drift keeps values changing without any writes, and both systems are selected so that a
    // filter has something to hold back.
    StartSelected({"--systems", "1-2", "--drift", "400"}, {1, 2});
    auto all = Listen();
    auto systemTwo = Listen("?systems=2");
    auto nothing = Listen();
    ASSERT_EQ(Api->EventClientCount(), 3u);
    // The filter can also be set by a message after connecting. System 99 is a valid number but is
    // not simulated, so no value should pass.
    nothing->Socket.sendTextMessage(R"({"systems": [99]})");
    // Values may arrive until the new filter is acknowledged, so the count of them starts only
    // after "subscribed".
    ASSERT_TRUE(Until([&] { return nothing->Count("subscribed") == 1; }));
    nothing->Messages.clear(); // what came before the filter took effect

    ASSERT_TRUE(Until([&] { return all->Count("value") >= 20 && systemTwo->Count("value") >= 5; }));
    // This covers every event received, not only values: whatever passes the filter must name
    // system 2.
    for (const QJsonObject& m : systemTwo->Messages)
        EXPECT_EQ(m.value("system").toInt(), 2);
    const QJsonObject change = all->Messages.back();
    EXPECT_EQ(change.value("event").toString(), "value");
    // An event identifies its function by system, id and device key together, and those three must
    // lead back to a function in the model.
    const TNSFunctionBase* f =
        Registry->SystemByNumber(change.value("system").toInt())
            ->FindFunction(static_cast<std::uint16_t>(change.value("id").toInt()), *DeviceOfKey(change.value("device").toString()));
    ASSERT_NE(f, nullptr);
    // Meaningful only after the wait above: the unfiltered client has had at least 20 values by
    // now.
    EXPECT_EQ(nothing->Count("value"), 0);

    // Changes the panel takes in at one time reach a client together, in order, in one message.
    TNSFunctionBase* mode = Registry->SystemByNumber(2)->FindFunction(1026, DeviceCamera);
    ASSERT_NE(mode, nullptr);
    // StartSelected waited for the gain mode of system 1 only, and two different values are needed
    // from system 2.
    ASSERT_TRUE(Until([&] { return mode->FValues.size() >= 2; }));
    // Back and forth between two values, so that each differs from the one before. If only the
    // latest state were sent, the middle change would be missing and the run would not be found.
    const std::vector<std::int32_t> raws{mode->FValues[1], mode->FValues[0], mode->FValues[1]};
    // The event loop does not run between these calls, which makes them changes of one moment.
    for (std::int32_t raw : raws)
        mode->SetValue(raw);
    // The camera may report the function as well, before or after: the three are found as a run.
    const auto arrivedTogether = [&] {
        // Positions of the gain mode's events only, so events of other functions may lie between
        // the three without breaking the run.
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < systemTwo->Messages.size(); ++i)
            if (systemTwo->Messages[i].value("id").toInt() == 1026)
                found.push_back(i);
        // Tries each start that leaves room for three. With four positions found, first takes 0
        // and 1; with fewer than three the loop is skipped. Adding on the left avoids an unsigned
        // subtraction that would wrap.
        for (std::size_t first = 0; first + raws.size() <= found.size(); ++first) {
            bool run = true;
            // The raw values must match in order, and each event must share the frame of the
            // first. The first mismatch ends the attempt.
            for (std::size_t k = 0; k < raws.size() && run; ++k)
                run = systemTwo->Messages[found[first + k]].value("raw").toInt() == raws[k] &&
                      systemTwo->FrameOf[found[first + k]] == systemTwo->FrameOf[found[first]];
            if (run)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(Until(arrivedTogether));

    // A client that goes away leaves the others streaming.
    all->Socket.close();
    // The server learns of the closing through the event loop, so the count drops from 3 to 2 only
    // after a while.
    ASSERT_TRUE(Until([this] { return Api->EventClientCount() == 2; }));
}

TEST_F(RemoteApiTest, ATokenIsNeededWhenOneIsSet)
{
    StartCamsim({});
    StartApi("s3cret");
    EXPECT_EQ(Call("GET", "/api/v1/systems").status, 401);
    Token = "wrong";
    EXPECT_EQ(Call("GET", "/api/v1/systems").status, 401);
    // A proper prefix of the token must be refused as well, which a comparison of only the
    // characters presented would miss.
    Token = "s3cre";
    EXPECT_EQ(Call("GET", "/api/v1/systems").status, 401);
    Token = "s3cret";
    EXPECT_EQ(Call("GET", "/api/v1/systems").status, 200);

    // Token is still set correctly, but Listen does not send it, so this stream arrives without
    // one.
    auto refused = Listen();
    EXPECT_TRUE(Until([&] { return refused->Closed; }));
    EXPECT_EQ(refused->Socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    auto admitted = Listen("?token=s3cret");
    EXPECT_EQ(admitted->Socket.state(), QAbstractSocket::ConnectedState);
    // The refused stream must not be counted, which leaves only the admitted one.
    EXPECT_EQ(Api->EventClientCount(), 1u);
}

TEST_F(RemoteApiTest, WithoutATokenOnlyClientsOnThePanelItselfAreServed)
{
    QString outside;
    // Any IPv4 address besides loopback will do; if there are several, the last one is used.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outside = address.toString();
    if (outside.isEmpty())
        GTEST_SKIP() << "this machine has no address besides loopback";
    StartCamsim({});
    // With an empty listen address the API must be reachable on loopback and on the outside
    // address alike, so the refusal below comes from the access rule and not from a failed
    // connection.
    StartApi({}, "");
    EXPECT_EQ(Call("GET", "/api/v1/systems").status, 200);
    // The request still starts on this machine, but a connection to its outside address does not
    // come from loopback, so the API sees it as an outside client.
    Host = outside;
    const Answer answer = Call("GET", "/api/v1/systems");
    EXPECT_EQ(answer.status, 403);
    EXPECT_TRUE(answer.json.value("error").toString().contains("only clients on the panel itself"));
}

TEST_F(RemoteApiTest, CamctlWorksThroughTheApiWithItsOwnExitCodes)
{
    StartSelected({});
    struct CamctlCase {
        QStringList arguments;
        int exitCode;
        const char* says; // the start of stdout for exit 0, else a part of stderr
    };
    // The gain cases build on each other, 70 and then 66. The exit codes tell the refusals apart:
    // 2 for a command camctl does not accept, 5 for a function that does not exist, 6 for a
    // request refused by the API or the camera. The last case presents a token to an API that has
    // none set, and its empty text matches any output.
    const CamctlCase cases[] = {
        {{"set", "1", "513", "70"}, 0, "70\n"},
        {{"step", "1", "513", "-4"}, 0, "66\n"},
        {{"set", "1", "1026", "+3 dB"}, 0, "+3 dB\n"},
        {{"set", "1", "513", "100"}, 6, "the range of function 513 is 0 to 99"},
        {{"set", "1", "1055", "1"}, 6, "function 1055 is read-only"},
        {{"set", "1", "65000", "1"}, 5, "system 1 has no function 65000"},
        {{"dump", "1", "--device", "camera"}, 0, "camera\t"},
        {{"discover"}, 0, "system 1: camera 127.0.0.1:"},
        {{"files", "1", "--device", "camera"}, 0, "1\tScene file 1\tScene 1\t"},
        {{"file", "1", "3", "store"}, 0, "Succesful\n"},
        {{"file", "1", "2", "recall"}, 6, "recall of file 2: Empty file"},
        {{"file", "1", "3", "jump"}, 2, "COMMAND is store, recall"},
        {{"alarm", "1", "513", "on"}, 2, "not through --api"},
        {{"--token", "x", "watch", "1", "--duration", "300"}, 0, ""},
    };
    ASSERT_TRUE(Until([this] { return Call("GET", "/api/v1/systems/1/files").json.value("files").toArray().size() >= 5; }));
    for (const CamctlCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess camctl;
        camctl.start(QDir(QCoreApplication::applicationDirPath()).filePath("camctl"),
                     QStringList{"--api", QStringLiteral("http://127.0.0.1:%1").arg(Api->Port())} + c.arguments);
        // Until keeps the event loop running so that the API can answer camctl. Blocking in
        // waitForFinished would stop the very thread camctl is waiting for.
        ASSERT_TRUE(Until([&camctl] { return camctl.state() == QProcess::NotRunning; }, 60000));
        const std::string out = camctl.readAllStandardOutput().toStdString();
        const std::string err = camctl.readAllStandardError().toStdString();
        EXPECT_EQ(camctl.exitCode(), c.exitCode) << err;
        // rfind with position 0 looks only at the start of the output, so 0 means that it begins
        // with the text.
        if (c.exitCode == 0)
            EXPECT_EQ(out.rfind(c.says, 0), 0u) << out;
        else
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // Still 66 from the step: the later attempt to set 100 must not have changed the gain.
    EXPECT_EQ(Registry->SystemByNumber(1)->FindFunction(513, DeviceCamera)->DisplayValue(), 66);
}

} // namespace
