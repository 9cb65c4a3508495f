// The status automation object on a bus of the test's own, answering from simulated camera systems
// over loopback: every member for a present and an absent system, values that follow the model,
// the walk over the selection, the traps and the close handling's step.
#include "PrivateBus.h"
#include "CamsimRegistry.h"

#include "automation/Vek_Lomt_TLB.h"
#include "automation/uCameraProxyCtl.h"
#include "automation/uVekStatus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for the machine's own facts behind the Vek interface. The server is built on this
// object, and the tests change its fields between calls, so the next call has to answer with the
// new content rather than with something remembered from the start.
struct FakeFacts : TVekFacts {
    std::string SoftwareVersion() override { return "1.4.2"; }
    std::string OsVersion() override
    {
        // Noted on each call, so that the trap test can check afterwards that the question arrived
        // on the test's own thread.
        CalledOn = QThread::currentThread();
        return "-0002-";
    }
    bool OsVersionMet() override { return Met; }
    std::optional<std::int32_t> Temperature() override { return Celsius; }
    bool SerialNumber(std::string& serial) override
    {
        serial = Serial;
        // An empty text stands for a serial number that cannot be read. The result is then false,
        // for which the test of changed answers expects the Failed error, not an empty text.
        return !Serial.empty();
    }

    bool Met = true;
    // Without a value the Vek temperature has to answer NotAvailable. The camera temperature of an
    // absent system gives InvalidArgs instead, so the two must not be mixed up in the tables.
    std::optional<std::int32_t> Celsius = 37;
    std::string Serial = "A1B2C3";
    QThread* CalledOn = nullptr; // the model may be read on the main thread only
};

// Collects the traps a client receives.
class TrapReceiver : public QObject {
    Q_OBJECT
public:
    // Member names in order of arrival with repeats kept, so the size tells how many traps came
    // and not just which.
    QStringList Traps;
public slots:
    // Connected by its text signature through SLOT, so a changed name or parameter still compiles
    // and shows only when connecting fails at run time.
    void Received(const QDBusMessage& message) { Traps << message.member(); }
};

// Errors are compared by the name that travels over the bus, because that is what a client of
// another program sees.
const QString NotSupported = QDBusError::errorString(QDBusError::NotSupported);
const QString InvalidArgs = QDBusError::errorString(QDBusError::InvalidArgs);
const QString NotAvailable = Vek_Lomt::ErrorNotAvailable;

// A member's call and what it answers: a value, or the name of an error.
struct Case {
    // Error decides first: when it is not empty, Expected is ignored. With an empty Error, a valid
    // Expected has to be the single value of the reply, and an invalid one, written {} in the
    // tables, means a reply without values. RegisterTrapSink with {}, {}, {} thus takes nothing,
    // returns nothing and must succeed.
    const char* Interface;
    const char* Member;
    QVariantList Arguments;
    QVariant Expected;
    QString Error;
};

// Names the failing row of a table in the test output, such as GetNextCameraId(100) after its
// interface name. Arguments are printed as plain text, so the number 3 and the text "3" look alike
// there.
QString Describe(const Case& c)
{
    QStringList arguments;
    for (const QVariant& argument : c.Arguments)
        arguments << argument.toString();
    return QString("%1.%2(%3)").arg(c.Interface, c.Member, arguments.join(", "));
}

// Facts stands before Server because the server is constructed from it; members are destroyed in
// reverse order, so the server is gone before the facts it asks. Every test starts with the server
// already on the session bus, but without camera systems until it calls StartSystems.
struct CameraProxyCtlTest : ::testing::Test, CamsimRegistry {
    FakeFacts Facts;
    TAutomationServer Server{Facts};
    // Both the number of clients made and the index of the next name. It never goes down, so a
    // client that a test disconnects itself does not free its name for another one.
    int ClientCount = 0;

    void SetUp() override { ASSERT_TRUE(Server.Start(TAutomationBus::Session)); }
    ~CameraProxyCtlTest() override
    {
        // Qt keeps named connections for the whole process. Left open, client0 would be handed to
        // the next test as the same connection, with its old bus name and its old signal
        // subscriptions.
        for (int i = 0; i < ClientCount; ++i)
            QDBusConnection::disconnectFromBus(ClientName(i));
    }

    // Runs the event loop until the condition holds; false when it has not after a long while.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(20000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Asked once more after the loop, so a condition that became true during the last round of
        // events still counts, even with the 20 seconds used up.
        return condition();
    }

    static QString ClientName(int i) { return QString("client%1").arg(i); }
    // A connection of its own, with a unique name of its own, as another program would have.
    QDBusConnection NewClient() { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, ClientName(ClientCount++)); }
    // The client for calls where it does not matter who asks. It is client0, made on first use; if
    // a test has already called NewClient, this is that test's first client and not an additional
    // one.
    QDBusConnection Client()
    {
        if (ClientCount == 0)
            NewClient();
        return QDBusConnection(ClientName(0));
    }

    // Server and clients share this process and thread. A blocking call would keep the event loop
    // from running and the server from answering, so the call is sent asynchronously and WaitFor
    // turns the loop until the reply is there. An error is returned as a reply like any other;
    // judging it is left to the caller.
    QDBusMessage Call(QDBusConnection client, const QString& interface, const QString& member, const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(Vek_Lomt::ServiceName, Vek_Lomt::ObjectPath, interface, member);
        call.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(call);
        EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); })) << member.toStdString() << " got no answer";
        QCoreApplication::sendPostedEvents(); // signals sent before the answer reach their receivers
        return pending.reply();
    }
    QDBusMessage Call(const QString& interface, const QString& member, const QVariantList& arguments = {})
    {
        return Call(Client(), interface, member, arguments);
    }

    // Runs the rows in order against the same server, so a row may build on the one before, as
    // DeregisterTrapSink does after RegisterTrapSink. A wrong error or value is noted and the next
    // row runs, while an unexpected error reply or a wrong number of values ends this table, since
    // there is nothing left to compare.
    void Expect(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            const QDBusMessage reply = Call(c.Interface, c.Member, c.Arguments);
            const std::string what = Describe(c).toStdString();
            if (!c.Error.isEmpty()) {
                // A call that succeeds where an error is due fails here as well, because its error
                // name is empty.
                EXPECT_EQ(reply.errorName(), c.Error) << what << ": " << reply.errorMessage().toStdString();
                continue;
            }
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << what << ": " << reply.errorMessage().toStdString();
            if (c.Expected.isValid()) {
                // Has to end the function on failure: the next line takes the first value, which
                // an empty list does not have.
                ASSERT_EQ(reply.arguments().size(), 1) << what;
                EXPECT_EQ(reply.arguments().front(), c.Expected) << what << ": " << reply.arguments().front().toString().toStdString();
            } else {
                EXPECT_TRUE(reply.arguments().isEmpty()) << what;
            }
        }
    }

    // Dereferences the lookup without a check, so it is for numbers the registry knows. Function
    // below can return null, when the system has no such function for that device yet.
    TNSSystem& System(int n) { return *Registry->SystemByNumber(n); }
    TNSFunctionBase* Function(int n, std::uint16_t id, std::uint8_t device) { return System(n).FindFunction(id, device); }

    // Systems 3 and 7 simulated, selected and started; 20 is not there at all.
    void StartSystems()
    {
        StartCamsim({"--systems", "3-7"});
        for (const int n : {3, 7}) {
            // Selecting matters as much as activating: the walk goes over the selection, and a
            // system taken out of it answers as not present even while it runs.
            Registry->Selection().Add(&System(n));
            System(n).Activate();
        }
        // Functions appear only as the systems report them, so a lookup may give null for a while
        // and is tested before its value is read. Besides both communication states at 1, this
        // waits for the camera type to be complete and for functions 739, 1060 and 826, which the
        // tests read through the interfaces or change directly.
        const auto ready = [&] {
            for (const int n : {3, 7})
                for (const std::uint16_t id : {CameraCommId, BaseStationCommId})
                    if (!Function(n, id, DeviceAny) || Function(n, id, DeviceAny)->Value() != 1)
                        return false;
            const TNSFunctionBase* model = Function(3, CameraTypeId, DeviceCamera);
            return model && model->FInfoComplete && Function(3, 739, DeviceCamera) && Function(3, 1060, DeviceBaseStation) &&
                   Function(3, 826, DeviceBaseStation);
        };
        ASSERT_TRUE(Until(ready, 20000));
    }
};

// Short names keep each row of the tables on one line.
const char* const Camera = Vek_Lomt::ICameraStatus;
const char* const Ccu = Vek_Lomt::ICcuStatus;
const char* const Ocp = Vek_Lomt::IOcpStatus;
const char* const Vek = Vek_Lomt::IVekStatus;
const char* const ProxyCtl = Vek_Lomt::ICameraProxyCtl;

} // namespace

// System 3 is present and system 20 is a valid number with nothing behind it. Absence has no
// uniform answer: depending on the member it is a text, false, an unknown state, InvalidArgs or
// NotAvailable, and each is pinned here because clients tell them apart. The last rows are members
// that are unsupported or take no system number.
TEST_F(CameraProxyCtlTest, EveryMemberAnswersForAPresentAndAnAbsentSystem)
{
    StartSystems();
    // The lens is a text on the simulator: the plain text of a function without list items is its raw value.
    const QString lensRaw = QString::number(Function(3, 1032, DeviceCamera)->Value());
    Expect({
        {Camera, "LensDescr", {3}, lensRaw, {}},
        {Camera, "SoftwareVersion", {3}, "Running", {}},
        {Camera, "Model", {3}, "CX-90", {}},
        {Camera, "PowerSwitch", {3}, {}, NotSupported},
        {Camera, "Temperature", {3}, 42, {}}, // 41.5 degrees measured, to the even neighbour
        {Camera, "ThermalStatus", {3}, ThermalStatusOk, {}},
        {Camera, "IsCameraMonitored", {3}, true, {}},
        {Ccu, "SoftwareVersion", {3}, "Running", {}},
        {Ccu, "PowerSwitch", {3}, {}, NotAvailable}, // the simulator's camera head carries the power
        {Ccu, "TriaxStatus", {3}, TriaxOk, {}},
        {Ccu, "VideoReference", {3}, SignalPresent, {}},
        {Ccu, "LockedToReference", {3}, Locked, {}},
        {Ccu, "CommStatus", {3}, CommOk, {}},
        {Ccu, "IsCcuMonitored", {3}, true, {}},

        {Camera, "LensDescr", {20}, "Cam not present", {}},
        {Camera, "SoftwareVersion", {20}, "Cam not present", {}},
        {Camera, "Model", {20}, "Cam not present", {}},
        {Camera, "PowerSwitch", {20}, {}, NotSupported},
        {Camera, "Temperature", {20}, {}, InvalidArgs},
        {Camera, "ThermalStatus", {20}, {}, InvalidArgs},
        {Camera, "IsCameraMonitored", {20}, false, {}},
        {Ccu, "SoftwareVersion", {20}, "CCU Not present", {}},
        {Ccu, "PowerSwitch", {20}, {}, NotAvailable},
        {Ccu, "TriaxStatus", {20}, TriaxStatusUnknown, {}},
        {Ccu, "VideoReference", {20}, {}, NotAvailable},
        {Ccu, "LockedToReference", {20}, {}, NotAvailable},
        {Ccu, "CommStatus", {20}, {}, NotAvailable},
        {Ccu, "IsCcuMonitored", {20}, false, {}},

        {Ccu, "Model", {3}, {}, NotSupported},
        {Ccu, "AssetTag", {3}, {}, NotSupported},
        {Ccu, "SetAssetTag", {3, "tag"}, {}, NotSupported},
        {Ccu, "SerialNumber", {3}, {}, NotSupported},
        {Ccu, "SetSerialNumber", {3, "sn"}, {}, NotSupported},
        {Ccu, "TriaxExtensionLength", {3}, {}, NotSupported},
        {Ccu, "TriaxExtensionPercent", {3}, {}, NotSupported},
        {Ocp, "SoftwareVersion", {3}, {}, NotSupported},
        {Ocp, "CommStatus", {3}, {}, NotSupported},
        {Ocp, "IsOcpMonitored", {3}, {}, NotSupported},
        {Ocp, "GetNextOcpId", {0}, 0, {}},

        {Vek, "SoftwareVersion", {}, "1.4.2", {}},
        {Vek, "Model", {}, "Tavrin", {}},
        {Vek, "Temperature", {}, 37, {}},
        {Vek, "ThermalStatus", {}, {}, NotSupported},
        {Vek, "AssetTag", {}, {}, NotSupported},
        {Vek, "SetAssetTag", {"tag"}, {}, NotSupported},
        {Vek, "SerialNumber", {}, "A1B2C3", {}},
        {Vek, "SetSerialNumber", {"sn"}, {}, NotSupported},
        {Vek, "OsVersion", {}, "-0002-", {}},
        {ProxyCtl, "IsMonitoringEnabled", {}, {}, NotSupported},
        {ProxyCtl, "EnableMonitoring", {}, {}, NotSupported},
        {ProxyCtl, "DisableMonitoring", {}, {}, NotSupported},
        {ProxyCtl, "RegisterTrapSink", {}, {}, {}},
        {ProxyCtl, "DeregisterTrapSink", {}, {}, {}},
        {ProxyCtl, "DeregisterTrapSink", {}, {}, {}}, // without a sink too
    });
}

// Numbers 0 and 100 are refused, while the walk takes 0 as its start but neither -1 nor 100. The
// number is checked before support: the Ccu model gives NotSupported for 3 but InvalidArgs for
// 100. Arguments are not converted, so the text "3" is refused, and a wrong count is InvalidArgs,
// whereas only an unknown member gives UnknownMethod.
TEST_F(CameraProxyCtlTest, NumbersOutsideTheRangeAndWrongCallsGetErrors)
{
    StartSystems();
    const QString unknownMethod = QDBusError::errorString(QDBusError::UnknownMethod);
    Expect({
        {Camera, "LensDescr", {0}, {}, InvalidArgs},
        {Camera, "Temperature", {100}, {}, InvalidArgs},
        {Camera, "IsCameraMonitored", {-1}, {}, InvalidArgs},
        {Camera, "GetNextCameraId", {100}, {}, InvalidArgs},
        {Camera, "GetNextCameraId", {-1}, {}, InvalidArgs},
        {Ccu, "CommStatus", {0}, {}, InvalidArgs},
        {Ccu, "Model", {100}, {}, InvalidArgs},
        {Ccu, "SetAssetTag", {100, "tag"}, {}, InvalidArgs},
        {Ocp, "CommStatus", {2147483647}, {}, InvalidArgs},
        {Camera, "LensDescr", {"3"}, {}, InvalidArgs},
        {Camera, "LensDescr", {}, {}, InvalidArgs},
        {Camera, "LensDescr", {3, 4}, {}, InvalidArgs},
        {Vek, "Model", {1}, {}, InvalidArgs},
        {Camera, "Lens", {3}, {}, unknownMethod},
    });
}

TEST_F(CameraProxyCtlTest, AnswersFollowTheModel)
{
    StartSystems();
    // One step: the function to change, the raw value and alarm to give it, and the row that must
    // hold right after.
    struct Change {
        std::uint16_t Id;
        std::uint8_t Device;
        std::int32_t Raw;
        std::uint8_t Alarm;
        Case Then;
    };
    // Nothing is undone between steps, so later rows run on a model that earlier ones have
    // changed: the base station communication set to 0 is still 0 when the triax row runs. For 830
    // and 826 a nonzero value such as 5 or 7 counts like 1, and only 0 changes the answer. The
    // triax and thermal rows turn on the alarm, with the value at 0.
    const std::vector<Change> changes = {
        {830, DeviceBaseStation, 5, 0, {Ccu, "VideoReference", {3}, SignalPresent, {}}},
        {830, DeviceBaseStation, 1, 0, {Ccu, "VideoReference", {3}, SignalPresent, {}}},
        {830, DeviceBaseStation, 0, 0, {Ccu, "VideoReference", {3}, SignalAbsent, {}}},
        {826, DeviceBaseStation, 1, 0, {Ccu, "LockedToReference", {3}, Locked, {}}},
        {826, DeviceBaseStation, 7, 0, {Ccu, "LockedToReference", {3}, Locked, {}}},
        {826, DeviceBaseStation, 0, 0, {Ccu, "LockedToReference", {3}, FreeRunning, {}}},
        {BaseStationCommId, DeviceBaseStation, 0, 0, {Ccu, "CommStatus", {3}, NoComm, {}}},
        {1060, DeviceBaseStation, 0, 1, {Ccu, "TriaxStatus", {3}, TriaxFailure, {}}},
        {739, DeviceCamera, 0, 1, {Camera, "ThermalStatus", {3}, Overheating, {}}},
        {1055, DeviceCamera, 2, 0, {Camera, "Model", {3}, "CX-82 HS", {}}},
        {1055, DeviceCamera, 9, 0, {Camera, "Model", {3}, "9", {}}}, // no item of that value: the number
    };
    for (const Change& change : changes) {
        TNSFunctionBase* function = Function(3, change.Id, change.Device);
        // Ends the test on a missing function, which the next lines would otherwise dereference.
        ASSERT_NE(function, nullptr) << change.Id;
        function->SetValue(change.Raw);
        function->SetAlarm(change.Alarm);
        // Asked after each single change, since a later step on the same function would hide a
        // wrong answer to this one.
        Expect({change.Then});
    }

    // A system none of whose devices answers any more is no longer monitored.
    Sim.Stop();
    // Going offline is noticed with a delay, so the rows below may be asked only after this wait.
    // They expect system 3, which answered 42 degrees before, to give the same answers as system
    // 20, which was never there.
    ASSERT_TRUE(Until([&] { return !System(3).Online(); }, 10000));
    Expect({
        {Camera, "IsCameraMonitored", {3}, false, {}},
        {Camera, "Temperature", {3}, {}, InvalidArgs},
        {Camera, "LensDescr", {3}, "Cam not present", {}},
    });

    // The two facts report a missing value in different ways, an empty optional and a false
    // result, and the answers differ accordingly: NotAvailable for the temperature, Failed for the
    // serial number.
    Facts.Celsius.reset();
    Facts.Serial.clear();
    Expect({
        {Vek, "Temperature", {}, {}, NotAvailable},
        {Vek, "SerialNumber", {}, {}, QDBusError::errorString(QDBusError::Failed)},
    });
}

// Each step gives the lowest selected number above the argument, which need not be selected
// itself: 0 gives 3, 3 and 5 give 7. After the last, 7, the walk ends with InvalidArgs. An empty
// selection is told apart by answering 0 to the start value 0.
TEST_F(CameraProxyCtlTest, TheWalkGoesOverTheSelectedSystems)
{
    StartSystems();
    for (const char* interface : {Camera, Ccu}) {
        // Compares pointers, not texts. This holds because the loop runs over the very constants
        // it is compared with.
        const char* next = interface == Camera ? "GetNextCameraId" : "GetNextCcuId";
        Expect({
            {interface, next, {0}, 3, {}},
            {interface, next, {3}, 7, {}},
            {interface, next, {5}, 7, {}},
            {interface, next, {7}, {}, InvalidArgs},
        });
    }
    // Only the selection changes here; the simulator keeps running. The Ccu rows below therefore
    // show that an unselected system counts as not present, however well it answers.
    Registry->Selection().Remove(&System(3));
    Registry->Selection().Remove(&System(7));
    Expect({
        {Camera, "GetNextCameraId", {0}, 0, {}},
        {Ccu, "GetNextCcuId", {0}, 0, {}},
        {Ccu, "SoftwareVersion", {3}, "CCU Not present", {}}, // nothing selected
        {Ccu, "TriaxStatus", {3}, TriaxStatusUnknown, {}},
    });
}

TEST_F(CameraProxyCtlTest, TrapsGoToTheRegisteredSinkAlone)
{
    // With the version not met, each OsVersion call raises a trap, provided a sink is registered.
    Facts.Met = false;
    QDBusConnection first = NewClient();
    QDBusConnection second = NewClient();
    TrapReceiver firstTraps, secondTraps;
    // Both clients subscribe to the signal before either registers, so a subscription alone must
    // bring nothing. Whatever arrives later shows which of the two the server addressed.
    for (auto [client, receiver] : {std::pair{first, &firstTraps}, std::pair{second, &secondTraps}})
        ASSERT_TRUE(client.connect(Vek_Lomt::ServiceName, Vek_Lomt::ObjectPath, Vek_Lomt::IProxyTrapSink, "VekTrap_SoftwareMistmatch",
                                   receiver, SLOT(Received(QDBusMessage))));

    Call(first, Vek, "OsVersion"); // no sink yet
    EXPECT_TRUE(firstTraps.Traps.isEmpty());

    Call(first, ProxyCtl, "RegisterTrapSink");
    Call(second, Vek, "OsVersion");
    // A trap is a signal: it reaches its receiver's connection on its own, after the call's answer.
    EXPECT_TRUE(WaitFor([&] { return firstTraps.Traps == QStringList{"VekTrap_SoftwareMistmatch"}; }));
    EXPECT_TRUE(secondTraps.Traps.isEmpty());

    Call(second, ProxyCtl, "RegisterTrapSink"); // replaces the first
    // Called by the first client while the second is the sink, so the trap has to follow the
    // registration and not the caller.
    Call(first, Vek, "OsVersion");
    EXPECT_TRUE(WaitFor([&] { return secondTraps.Traps == QStringList{"VekTrap_SoftwareMistmatch"}; }));
    EXPECT_EQ(firstTraps.Traps.size(), 1);

    Facts.Met = true; // a version that is met raises nothing
    Call(first, Vek, "OsVersion");
    EXPECT_EQ(secondTraps.Traps.size(), 1);

    Facts.Met = false;
    Call(first, ProxyCtl, "DeregisterTrapSink");
    Call(first, Vek, "OsVersion");
    EXPECT_TRUE(WaitFor([&] { return firstTraps.Traps.size() + secondTraps.Traps.size() == 2; }));
    EXPECT_EQ(Facts.CalledOn, QThread::currentThread());
}

// The server knows its sink by the unique bus name of the connection that registered. When that
// name leaves the bus without deregistering, the server has to drop it by itself.
TEST_F(CameraProxyCtlTest, ASinkThatLeavesTheBusIsForgotten)
{
    QString sinkName;
    {
        // Kept in an inner block because a connection stays open while a handle to it exists; with
        // this one still alive, the disconnect below would not close it. Only the name is carried
        // out, for the comparison.
        QDBusConnection sink = NewClient();
        Call(sink, ProxyCtl, "RegisterTrapSink");
        sinkName = sink.baseService();
    }
    // Without this check the wait at the end would also pass if no sink had ever been registered.
    ASSERT_EQ(Server.SinkEvents().Sink(), sinkName);
    QDBusConnection::disconnectFromBus(ClientName(0)); // the last handle is gone: the connection closes
    EXPECT_TRUE(WaitFor([&] { return Server.SinkEvents().Sink().isEmpty(); }));
}

// Walks the introspection text as a small state machine: an interface start sets the current
// interface, a method start clears the collected types, each argument adds its type, and the
// method's end makes the call. The description and the behaviour are thus checked against each
// other, without a second list of members.
TEST_F(CameraProxyCtlTest, IntrospectionListsExactlyTheMembersThatAnswer)
{
    const QDBusMessage reply = Call("org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QXmlStreamReader xml(reply.arguments().front().toString());
    QString interface, method, in, out;
    int methods = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"interface")
            interface = xml.attributes().value("name").toString();
        // Passes over the interfaces that do not belong to the application, such as Introspectable
        // itself.
        if (!interface.startsWith("com.velmora.Tavrin."))
            continue;
        if (xml.isStartElement() && xml.name() == u"method") {
            method = xml.attributes().value("name").toString();
            in.clear();
            out.clear();
        }
        // The method name is cleared after each method, so arguments of signals are not collected.
        // An argument without a direction counts as an input.
        if (xml.isStartElement() && xml.name() == u"arg" && !method.isEmpty())
            (xml.attributes().value("direction") == u"out" ? out : in) += xml.attributes().value("type").toString();
        if (!xml.isEndElement() || xml.name() != u"method")
            continue;
        // Every method takes its documented arguments (zeros and empty texts) and answers with its
        // documented out value, or with an error that is not about the call itself.
        QVariantList arguments;
        // Takes one character as one type: "is" becomes the number 0 and an empty text. Anything
        // but 'i' is sent as a text, so a member with another or a compound type needs a case
        // here.
        for (const QChar type : in)
            arguments << (type == 'i' ? QVariant(0) : QVariant(QString()));
        const QDBusMessage answer = Call(interface, method, arguments);
        const std::string what = (interface + "." + method).toStdString();
        if (answer.type() == QDBusMessage::ReplyMessage) {
            EXPECT_EQ(answer.signature(), out) << what;
        } else {
            EXPECT_NE(answer.errorName(), QDBusError::errorString(QDBusError::UnknownMethod)) << what;
            // Number 0 is out of range for many members, so an InvalidArgs answer is accepted.
            // Complaints about the arguments' count or type are recognised by the word "takes" in
            // the message, which ties this check to the server's wording.
            EXPECT_FALSE(answer.errorMessage().contains("takes")) << what << ": " << answer.errorMessage().toStdString();
        }
        ++methods;
        method.clear();
    }
    // Must be changed with every member added or removed. It also catches a text without any of
    // the interfaces, for which the loop would check nothing.
    EXPECT_EQ(methods, 46);
    // The reader's loop ends on malformed text as it does at the regular end, so the two are told
    // apart here.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_F(CameraProxyCtlTest, ZeroingTheObjectCountTakesTheServerOffTheBus)
{
    // Gives the server a sink, so that finding it empty after the count is zeroed proves it was
    // cleared.
    Call(ProxyCtl, "RegisterTrapSink");
    EXPECT_EQ(Server.ObjectCount(), 1u);
    Server.ZeroObjectCount();
    EXPECT_EQ(Server.ObjectCount(), 0u);
    EXPECT_TRUE(Server.SinkEvents().Sink().isEmpty());
    // The answer comes from the bus itself: ServiceUnknown means that nobody owns the name any
    // more, not merely that the object is gone.
    EXPECT_EQ(Call(Vek, "Model").errorName(), QDBusError::errorString(QDBusError::ServiceUnknown));

    // Another server (the next program) can take the name at once.
    ASSERT_TRUE(Server.Start(TAutomationBus::Session));
    Expect({{Vek, "Model", {}, "Tavrin", {}}});
}

// The value alternates between the two buses so that each accepted name has to write it. The names
// are case-sensitive, and a refused one leaves the value alone: after "Session" and the empty text
// it is still System, as "system" had set it.
TEST(AutomationBusOption, NamesTheBus)
{
    TAutomationBus bus = TAutomationBus::System;
    EXPECT_TRUE(ParseAutomationBus("session", bus));
    EXPECT_EQ(bus, TAutomationBus::Session);
    EXPECT_TRUE(ParseAutomationBus("system", bus));
    EXPECT_EQ(bus, TAutomationBus::System);
    EXPECT_FALSE(ParseAutomationBus("Session", bus));
    EXPECT_FALSE(ParseAutomationBus("", bus));
    EXPECT_EQ(bus, TAutomationBus::System);
}

#include "CameraProxyCtlTest.moc"
