#pragma once
// The panel's answers to the network configuration tool: a small binary protocol over UDP with
// which the tool finds panels, reads their identity and network settings and gives a panel a
// static address; and an information page over HTTP showing the serial number, the software and
// the network settings. Both listen at PanelPorts().ListenAddress, on PanelPorts().Config and
// PanelPorts().Http, from Start to destruction.

#include "common/uHelperFuncs.h"
#include "device/uPanelServices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class IUdpServer;
}
class QHttpServerRequest;
class QHttpServerResponder;
class TUSB;
class TInformationServer;

using TMacAddress = std::array<std::uint8_t, 6>;

// What the configuration service needs of the panel's network adapter.
class INetconfigNetwork {
public:
    virtual ~INetconfigNetwork() = default;
    // Whether the panel has an adapter at all; without one the readings below are zeros.
    virtual bool HasPanelAdapter() = 0;
    virtual TMacAddress MacAddress() = 0;
    virtual TOctets Address() = 0;
    virtual TOctets Mask() = 0;
    virtual TOctets Gateway() = 0;
    // Gives the adapter this static address (dotted texts), AutoIP off.
    virtual void SetStaticAddress(const std::string& address, const std::string& mask, const std::string& gateway) = 0;
};

class TNetconfig {
public:
    explicit TNetconfig(INetconfigNetwork& network);
    ~TNetconfig();
    TNetconfig(const TNetconfig&) = delete;
    TNetconfig& operator=(const TNetconfig&) = delete;

    // The USB panel whose boards give the serial number; null: no serial number.
    TUSB* USBControl() const { return FUSBControl; }
    void SetUSBControl(TUSB* usb) { FUSBControl = usb; }
    // The only folder whose files the web server hands out as they are. Default: "web" in
    // Paths().ProgramFolder.
    void SetDocumentFolder(const std::string& folder) { FDocumentFolder = folder; }
    // The program whose file name and date the service reports. Default: the running program.
    void SetProgramFile(const std::string& path) { FProgramFile = path; }

    // Starts the web server and the configuration socket when the panel has an adapter. A server
    // that cannot listen is logged; the other one still runs.
    void Start();
    // False, logged, when the socket cannot listen. An open socket stays as it is.
    bool OpenConfigSocket(std::uint16_t port, const std::string& localAddress);
    void CloseConfigSocket();

    // The ports listened on; 0 when not listening.
    std::uint16_t ConfigPort() const;
    std::uint16_t HttpPort() const;

    // The version of the running program, as built into it.
    static std::string GetFileVersionText();

private:
    INetconfigNetwork& FNetwork;
    TUSB* FUSBControl = nullptr;
    std::string FDocumentFolder;
    std::string FProgramFile;
    std::unique_ptr<TInformationServer> FHttpServer;
    std::unique_ptr<platform::IUdpServer> FConfigSocket;
    std::string FSenderHost;
    std::uint16_t FSenderPort = 0;

    void ReceiveRequest(const std::uint8_t* bytes, std::size_t count, const std::string& fromHost, std::uint16_t fromPort);
    void HandleRequest(const std::uint8_t* data, std::size_t length);
    TBuffer ReadItems(const std::uint8_t* codes, std::size_t length, std::size_t room);
    bool ReadItem(std::uint16_t code, TBuffer& value);
    TBuffer SetNetworkSettings(const std::uint8_t* items, std::size_t length);
    void StartHttpServer();
    void GetDocument(const QHttpServerRequest& request, QHttpServerResponder& responder);

    std::string InformationPage();
    std::string SerialNumber();
    std::string SoftwareDate();
    std::string DeviceName();
};
