// The remote API under load: the simulator runs four camera systems drifting 1000 analog values a
// second on the real platform (loopback sockets, Qt's event loop); 100 WebSocket clients on a thread
// of their own follow every change. A change's latency runs from the moment the model notifies it
// (an observer bound before the API's own) to the moment a client has its message; "to every
// client" takes, per change, the last client to get it. Then, the followers still streaming and the
// simulator still drifting, a writer on a thread of its own writes Gain/Red of camera 1 again and
// again: from sending the PUT to having the answer, which comes after the camera's echo.
// --seconds=N sets how long the stream is measured (10 by default), --puts=N the writes (500).
#include "CamsimRunner.h"
#include "LiveSupport.h"

#include "automation/uRemoteApi.h"
#include "common/uPaths.h"
#include "model/uNSName.h"
#include "model/uNSSystem.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Times value changes and writes through the remote API and turns the outcome into an exit status.
// Run first brings up the simulator and the model, then binds the observers, then starts the API
// and the client threads. An observer stores a time under a key made of system, device, function
// and value; a follower rebuilds that key from the event's text and takes the difference. The
// stamps are shared by the main thread and the followers' thread under their own lock. The writer
// is a second Clients object whose PUTs form a chain. Results are read after both threads have
// ended.
constexpr int ClientCount = 100;
constexpr int SystemCount = 4;
constexpr int StartLimitMs = 60000;

// Gives each part its own bits, so that the observer and the event reader reach the same key
// independently. The value is cut to 16 bits, which keeps a negative one from spilling into the
// id: -1 becomes 0xFFFF. Id 513 with value 60 makes the low 32 bits 0x0201003C.
std::uint64_t ChangeKey(int system, int deviceType, int id, int raw)
{
    return (std::uint64_t(system) << 40) | (std::uint64_t(deviceType) << 32) | (std::uint64_t(id) << 16) | std::uint64_t(raw & 0xFFFF);
}

// The number after "name": in an event's text.
int IntField(const QString& text, const char* name)
{
    // With the quotes and the colon in the label, "id" cannot match the tail of a longer field
    // name.
    const QString label = QStringLiteral("\"%1\":").arg(QLatin1String(name));
    const qsizetype at = text.indexOf(label);
    if (at < 0)
        return -1;
    int value = 0;
    // Stops at the first character that is no digit: 513 followed by a comma is built as 5, 51,
    // 513. The digits must follow the colon directly; a missing field has already given -1.
    for (qsizetype i = at + label.size(); i < text.size() && text[i].isDigit(); ++i)
        value = value * 10 + text[i].digitValue();
    return value;
}

int DeviceTypeOf(const QString& text)
{
    // Anything that is neither camera nor base counts as the OCP, a text without a device field
    // included.
    return text.contains(QLatin1String("\"device\":\"camera\"")) ? DeviceCamera
           : text.contains(QLatin1String("\"device\":\"base\"")) ? DeviceBaseStation
                                                                 : DeviceOcp;
}

// When the model notified each change (its latest notification of that value).
struct ChangeStamps {
    // Guards At, which the observers write on the main thread and the followers read on theirs.
    std::mutex Lock;
    std::unordered_map<std::uint64_t, Clock::time_point> At;
};

// Bound to a function as a widget is; stamps every value notification.
class StampingObserver : public TNSWidgetBase {
public:
    StampingObserver(ChangeStamps& stamps, TNSFunctionBase* f, int deviceType) : FStamps(stamps), FFunction(f), FDeviceType(deviceType)
    {
        // Binding happens here, so the order in which observers and API are constructed decides
        // which of them is bound first.
        f->AddWidget(this);
    }
    ~StampingObserver() override
    {
        // The pointer is null once the function has announced its end through ForgetFunction;
        // there is nothing left to unbind then.
        if (FFunction)
            FFunction->RemoveWidget(this);
    }
    void ValueChanged(std::int32_t value) override
    {
        const auto key = ChangeKey(FFunction->System(), FDeviceType, FFunction->Id(), value);
        std::lock_guard lock(FStamps.Lock);
        // A value that returns overwrites its older stamp: after 10, 11, 10 only the second 10 is
        // timed. The clock is read once the lock is held, so waiting for the lock is not part of
        // the latency.
        FStamps.At[key] = Clock::now();
    }
    void AvailabilityChanged(std::uint8_t) override {}
    void ReadWriteChanged(std::uint8_t) override {}
    void AlarmChanged(std::uint8_t) override {}
    void ForgetFunction(TNSFunctionBase*) override { FFunction = nullptr; }

private:
    ChangeStamps& FStamps;
    TNSFunctionBase* FFunction;
    int FDeviceType;
};

// The clients, living on their own thread.
class Clients : public QObject {
public:
    explicit Clients(ChangeStamps& stamps) : FStamps(stamps) {}

    // Has to run on the thread this object lives on, because the sockets become its children and
    // work in that thread's event loop. Run therefore calls it through invokeMethod.
    void Open(const QUrl& url)
    {
        for (int i = 0; i < ClientCount; ++i) {
            auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            socket->setProxy(QNetworkProxy::NoProxy);
            QObject::connect(socket, &QWebSocket::connected, this, [this] { ++Connected; });
            QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { Received(text); });
            socket->open(url);
        }
    }

    // Starts the chain of writes, on this object's own thread like Open. With a count of 0 or less
    // PutsDone is set at once and nothing is sent.
    void Put(const QUrl& url, int count)
    {
        FHttp = new QNetworkAccessManager(this);
        FHttp->setProxy(QNetworkProxy::NoProxy);
        FPutUrl = url;
        FPutsLeft = count;
        NextPut();
    }

    std::atomic<int> Connected{0};
    std::atomic<bool> Measuring{false};
    std::atomic<bool> PutsDone{false};
    // Guards the vectors, the map and the failure count below while the client thread is running.
    std::mutex ResultLock;
    std::vector<double> ToEachClientMs;
    std::unordered_map<std::uint64_t, std::pair<int, double>> PerChange; // clients reached, latest latency
    std::vector<double> PutMs;
    int PutFailures = 0;

private:
    ChangeStamps& FStamps;
    QNetworkAccessManager* FHttp = nullptr;
    QUrl FPutUrl;
    int FPutsLeft = 0;
    bool FHigh = false;

    // A message is an array of flat event objects; they are read lightly, so that the clients'
    // own work weighs little beside the panel's.
    void Received(const QString& text)
    {
        // Taken before any parsing, so that all events of one message share the arrival time and
        // reading them adds nothing to the latency.
        const Clock::time_point now = Clock::now();
        if (!Measuring)
            return;
        // Each pass cuts out the text from one opening brace to the next closing one, then looks
        // for the following object. An object without its closing brace ends the reading.
        for (qsizetype start = text.indexOf(QLatin1Char('{')); start >= 0;) {
            const qsizetype end = text.indexOf(QLatin1Char('}'), start);
            if (end < 0)
                return;
            Event(text.mid(start, end - start + 1), now);
            start = text.indexOf(QLatin1Char('{'), end);
        }
    }

    void Event(const QString& text, Clock::time_point now)
    {
        if (!text.contains(QLatin1String("\"event\":\"value\"")))
            return;
        const auto key = ChangeKey(IntField(text, "system"), DeviceTypeOf(text), IntField(text, "id"), IntField(text, "raw"));
        Clock::time_point at;
        {
            // Held for the lookup alone and released before ResultLock is taken, so an observer on
            // the model's thread never waits for the bookkeeping below.
            std::lock_guard lock(FStamps.Lock);
            const auto found = FStamps.At.find(key);
            // Without a stamp there is no start time, so the event is left out of all figures.
            if (found == FStamps.At.end())
                return;
            at = found->second;
        }
        const double ms = std::chrono::duration<double, std::milli>(now - at).count();
        std::lock_guard lock(ResultLock);
        ToEachClientMs.push_back(ms);
        auto& change = PerChange[key];
        // Counts deliveries under this key. If the same value occurs again the entry goes on
        // growing, for example to 200 after two rounds to 100 clients.
        change.first += 1;
        change.second = std::max(change.second, ms);
    }

    void NextPut()
    {
        // Tests the count before lowering it: with 2, two calls send a write and the third reports
        // the end.
        if (FPutsLeft-- <= 0) {
            PutsDone = true;
            return;
        }
        // Alternates 60 and 40, beginning with 60, so that each write asks for another value than
        // the one before.
        FHigh = !FHigh;
        QNetworkRequest request(FPutUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const Clock::time_point sent = Clock::now();
        QNetworkReply* reply = FHttp->put(request, FHigh ? QByteArray(R"({"value": 60})") : QByteArray(R"({"value": 40})"));
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, sent] {
            const double ms = MsSince(sent);
            {
                std::lock_guard lock(ResultLock);
                // A request that got no HTTP answer has no status; the attribute then converts to
                // 0 and counts as a failure.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                    PutMs.push_back(ms);
                else
                    ++PutFailures;
            }
            // The reply is still emitting its finished signal here, so its deletion is left to the
            // event loop.
            reply->deleteLater();
            // The next write starts only now, success or not, so one request at most is under way
            // and a failure does not break the chain.
            NextPut();
        });
    }
};

int Run(int seconds, int puts)
{
    Camsim sim;
    std::string error;
    if (!sim.Start({"--systems", QStringLiteral("1-%1").arg(SystemCount), "--drift", "1000"}, error)) {
        std::fprintf(stderr, "bench_api: %s\n", error.c_str());
        return 1;
    }
    NameClientSettings().BroadcastAddress = sim.NameHost();
    NameClientSettings().Port = sim.NamePort();
    platform::FixedAdapterSource noAdapters{{}};
    platform::ScopedPlatform scope{{.adapters = &noAdapters}};

    TAllSystems registry;
    const bool online = WaitUntil(
        [&] {
            for (int n = 1; n <= SystemCount; ++n)
                if (!registry.SystemByNumber(n)->Online())
                    return false;
            return true;
        },
        StartLimitMs);
    for (int n = 1; n <= SystemCount && online; ++n) {
        registry.Selection().Add(registry.SystemByNumber(n));
        registry.SystemByNumber(n)->Activate();
    }
    // Skipped when the systems did not come online; otherwise this wait has a full limit of its
    // own.
    const bool complete = online && WaitUntil(
                                        [&] {
                                            for (int n = 1; n <= SystemCount; ++n)
                                                if (!SystemComplete(*registry.SystemByNumber(n)))
                                                    return false;
                                            return true;
                                        },
                                        StartLimitMs);
    if (!complete) {
        std::fprintf(stderr, "bench_api: the %d systems did not report their functions within %d ms\n", SystemCount, StartLimitMs);
        return 1;
    }

    // Declared after the registry and before the observers: the observers refer to both and are
    // destroyed before either.
    ChangeStamps stamps;
    std::vector<std::unique_ptr<StampingObserver>> observers;
    for (int n = 1; n <= SystemCount; ++n)
        for (std::size_t d = 0; d < registry.SystemByNumber(n)->DeviceCount(); ++d) {
            TNSDevice* device = registry.SystemByNumber(n)->DeviceAt(d);
            // Only functions present now get an observer, which is why the lists had to be
            // complete first.
            device->Functions().ForEach(
                [&](TNSFunctionBase* f) { observers.push_back(std::make_unique<StampingObserver>(stamps, f, device->DeviceType())); });
        }

    TRemoteApiSettings settings;
    settings.ListenAddress = "127.0.0.1";
    TRemoteApi api(registry, settings);
    QString listenError;
    if (!api.Start(listenError)) {
        std::fprintf(stderr, "bench_api: %s\n", listenError.toUtf8().constData());
        return 1;
    }

    QThread thread;
    Clients clients(stamps);
    clients.moveToThread(&thread);
    thread.start();
    const QString base = QStringLiteral("127.0.0.1:%1/api/v1/").arg(api.Port());
    QMetaObject::invokeMethod(&clients, [&] { clients.Open(QUrl("ws://" + base + "events")); });
    // Both ends must agree, since a socket that is connected on the client's side may not yet be
    // counted by the API.
    if (!WaitUntil([&] { return clients.Connected == ClientCount && api.EventClientCount() == ClientCount; }, StartLimitMs)) {
        std::fprintf(stderr, "bench_api: only %d clients connected\n", clients.Connected.load());
        thread.quit();
        thread.wait();
        return 1;
    }
    clients.Measuring = true;
    // The model and the API work in this thread's event loop, so it has to run rather than sleep.
    RunFor(seconds * 1000);
    // The writer is an automation client of its own, not one of the followers.
    QThread writerThread;
    Clients writer(stamps);
    writer.moveToThread(&writerThread);
    writerThread.start();
    QMetaObject::invokeMethod(&writer, [&] { writer.Put(QUrl("http://" + base + "systems/1/functions/513?device=camera"), puts); });
    WaitUntil([&] { return writer.PutsDone.load(); }, puts * 2000 + 10000, 5);
    // Blocks until the children are deleted on their own thread; that thread's event loop must
    // still be running, or the call would never return.
    QMetaObject::invokeMethod(
        &writer, [&] { qDeleteAll(writer.children()); }, Qt::BlockingQueuedConnection);
    writerThread.quit();
    writerThread.wait();
    clients.Measuring = false;
    RunFor(200);
    // The sockets close on their own thread, before it ends.
    QMetaObject::invokeMethod(
        &clients, [&] { qDeleteAll(clients.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    std::vector<double> toEvery;
    std::size_t partial = 0;
    // Read without ResultLock, as the thread that filled the results has ended.
    for (const auto& [key, change] : clients.PerChange) {
        // A change whose deliveries straddle the start or the end of measuring can fall short of
        // 100 and then counts as partial.
        if (change.first >= ClientCount)
            toEvery.push_back(change.second);
        else
            ++partial;
    }
    std::printf("stream: %d clients, %zu deliveries of %zu changes over %d s (%zu changes not measured at every client)\n", ClientCount,
                clients.ToEachClientMs.size(), toEvery.size(), seconds, partial);
    std::printf("change to a client: p50 %.3f ms, p99 %.3f ms\n", Quantile(clients.ToEachClientMs, 0.5),
                Quantile(clients.ToEachClientMs, 0.99));
    std::printf("change to every client: p50 %.3f ms, p99 %.3f ms (target p99 < 20 ms)\n", Quantile(toEvery, 0.5), Quantile(toEvery, 0.99));
    std::printf("PUT to echo: %zu writes, %d failed; p50 %.3f ms, p99 %.3f ms (target p99 < 5 ms)\n", writer.PutMs.size(),
                writer.PutFailures, Quantile(writer.PutMs, 0.5), Quantile(writer.PutMs, 0.99));
    observers.clear();
    // Success needs no failed write and at least one change that reached the full count; the
    // latency targets are printed but not enforced.
    return writer.PutFailures == 0 && !toEvery.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The options are taken out before Qt sees the arguments.
    const int seconds = TakeIntOption(argc, argv, "seconds", 10);
    const int puts = TakeIntOption(argc, argv, "puts", 500);
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Paths().SettingsFolder = folder.path().toStdString();
    Paths().ProgramFolder = folder.path().toStdString();
    return Run(seconds, puts);
}
