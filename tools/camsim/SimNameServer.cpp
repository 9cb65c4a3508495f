/*
 * Turns each datagram on the name port into answer frames for its sender, or into nothing. Once
 * Listen has bound the socket, readyRead drives Receive, which hands datagrams to HandleDatagram;
 * that cuts them into frames, gets the answer payloads from AnswersTo and decides how they share
 * datagrams, while Silent can keep a device out. Devices, address and silence rules stay as
 * constructed, so only the clock changes what a repeated request gets.
 */
#include "SimNameServer.h"

#include <QNetworkDatagram>

#include <algorithm>
#include <string>

namespace {
enum : std::uint8_t {
    NameRequest = 1,
    NameAnswer = 2,
};
// Bundled answers share a datagram up to this size: a system's three fit in one, many systems need several.
constexpr std::size_t datagramLimit = 1400;
} // namespace

SimNameServer::SimNameServer(const QString& host, std::vector<SimNamedDevice> devices, const SimNameSilence& silence,
                             bool bundled)
    : FHost(host), FDevices(std::move(devices)), FSilence(silence), FBundled(bundled)
{
    // 0 stands for "none yet", which works because system numbers start at 1. Systems 5 to 7 give
    // 5, the system that is on line from the start.
    for (const SimNamedDevice& device : FDevices)
        FFirstSystem = FFirstSystem == 0 ? device.system : std::min(FFirstSystem, device.system);
    const quint32 address = QHostAddress(host).toIPv4Address();
    FAddress = {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    FSinceStart.start();
    connect(&FSocket, &QUdpSocket::readyRead, this, [this] { Receive(); });
}

bool SimNameServer::Listen(std::uint16_t port) { return FSocket.bind(QHostAddress(FHost), port); }

void SimNameServer::Receive()
{
    // Drains the queue, since readyRead is not emitted again for datagrams left unread.
    while (FSocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = FSocket.receiveDatagram();
        HandleDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void SimNameServer::HandleDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(datagram.constData());
    const auto size = static_cast<std::size_t>(datagram.size());
    TBuffer answers;
    auto flush = [&] {
        if (!answers.empty())
            FSocket.writeDatagram(reinterpret_cast<const char*>(answers.data()), static_cast<qint64>(answers.size()),
                                  sender, senderPort);
        answers.clear();
    };
    std::size_t at = 0;
    // The length check below keeps at from passing size, so this unsigned subtraction cannot wrap.
    while (size - at >= FrameHeaderSize) {
        const std::size_t length = BytesToWord(bytes[at + 2], bytes[at + 3]);
        if (size - at - FrameHeaderSize < length)
            break; // an incomplete frame ends the datagram
        const TBuffer request = ExtractPayload(ProtocolName, bytes + at, size - at);
        at += FrameHeaderSize + length;
        for (const TBuffer& answer : AnswersTo(request)) {
            const TBuffer frame = BuildFrame(ProtocolName, answer);
            // Unbundled, each answer first pushes out the one before it and the flush after the
            // loop sends the last. Bundled, 1380 bytes gathered plus a 30-byte frame would exceed
            // 1400, so the 1380 go first.
            if (!FBundled || answers.size() + frame.size() > datagramLimit)
                flush();
            AppendBytes(answers, frame);
        }
    }
    flush();
}

std::vector<TBuffer> SimNameServer::AnswersTo(const TBuffer& request) const
{
    // [1][type][L][name]: type 0 asks for every type, an empty name for every system.
    if (request.size() < 3 || request[0] != NameRequest || request.size() < 3u + request[2])
        return {};
    const std::uint8_t type = request[1];
    const std::string name(request.begin() + 3, request.begin() + 3 + request[2]);
    std::vector<TBuffer> answers;
    for (const SimNamedDevice& device : FDevices) {
        const std::string deviceName = std::to_string(device.system);
        // Names are compared as text, so "07" does not match system 7.
        if ((type != 0 && type != device.type) || (!name.empty() && name != deviceName) || Silent(device))
            continue;
        // [2][type][L][name][IPv4: 4][connect port: 2]
        TBuffer answer{NameAnswer, device.type, static_cast<std::uint8_t>(deviceName.size())};
        AppendBytes(answer, StringToBytes(deviceName));
        AppendBytes(answer, FAddress);
        AppendBytes(answer, WordToBytes(device.connectPort));
        answers.push_back(std::move(answer));
    }
    return answers;
}

bool SimNameServer::Silent(const SimNamedDevice& device) const
{
    // With the first system 3 and 500 ms between systems, system 5 stays silent for (5 - 3) * 500
    // = 1000 ms. With 0 ms the last test never holds.
    const qint64 elapsed = FSinceStart.elapsed();
    return std::find(FSilence.systems.begin(), FSilence.systems.end(), device.system) != FSilence.systems.end() ||
           (FSilence.afterSeconds > 0 && elapsed >= FSilence.afterSeconds * 1000LL) ||
           elapsed < static_cast<qint64>(device.system - FFirstSystem) * FSilence.onlineEveryMs;
}
