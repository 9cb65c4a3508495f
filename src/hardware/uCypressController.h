#pragma once
// Loads the control surface's firmware into its bare EZ-USB controller (an AN2131). While the
// controller's 8051 is held in reset the USB core writes blocks into its memory on the "firmware
// load" request; released, the 8051 runs the new firmware, leaves the bus and comes back as the
// panel's HID device.

#include "hardware/uPCIOFiles.h"
#include "platform/EzUsb.h"

#include <cstddef>
#include <cstdint>
#include <string>

// CPUCS, the CPU control and status register: bit 0 holds the 8051 in reset. Only SetCpuReset
// writes it.
constexpr std::uint16_t CpuCsRegister = 0x7F92;

// What a firmware image may fill: the AN2131's 8 KB of internal program and data RAM. The
// endpoint buffers and registers above 0x7B40 (CPUCS among them) are no place for an image.
constexpr TAddressRange EzUsbProgramMemory{0x0000, 0x2000};

// The largest block of one transfer: well inside Linux usbfs's one-page limit for a control
// transfer and a size the EZ-USB core has long been loaded with.
constexpr std::size_t FirmwareBlockSize = 1023;

// The image file in the firmware folder, and the setting (local machine, application key) that
// names the folder; without it the "firmware" folder beside the program.
inline const std::string FirmwareImageName = "5D2A11C4.hex";
inline const std::string FirmwareFolderValue = "FirmwareFolder";
std::string FirmwareImagePath();

// Holds the 8051 in reset (true) or lets it run (false); false when the transfer failed.
bool SetCpuReset(platform::IEzUsbDevice& device, bool hold);

// Reads and checks the whole image first; only a sound image reaches the controller: reset,
// every segment in blocks of at most FirmwareBlockSize at the low 16 bits of its address, run.
// A failed transfer stops the download with the 8051 still in reset. Every failure is reported
// (the error log, the "tavrin.firmware" log category) and returns false.
bool DownloadFirmware(platform::IEzUsbDevice& device, const std::string& fileName);

// Loads the firmware image into every bare controller of platform::EzUsb(); true when at least
// one was loaded (it reappears as the HID device after a few seconds).
bool BootstrapFirmware();
