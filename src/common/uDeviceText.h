#pragma once
// Texts on the wire (labels, units, names, text values) are in the devices' 8-bit code page,
// Windows-1252, where 0xB0 is the degree sign; inside the program every text is UTF-8.

#include "common/uHelperFuncs.h"

#include <string>

std::string DeviceTextToUtf8(const std::uint8_t* bytes, std::size_t count);
// Characters the code page does not have become '?'.
TBuffer Utf8ToDeviceText(const std::string& text);
// Characters, not bytes, of a UTF-8 text: as many as the device sent ("\u00B0" is one).
std::size_t Utf8Length(const std::string& text);
