#pragma once
// The camera groups file ("CameraGroups.dat") as bytes. It keeps the component stream layout the
// panel has always written, so files of older panels stay readable:
//   "TPF0", 01 (list begins), one record per group, 00 (list ends)
//   record: "TPF0", name (06 len8 chars | 0C len32 chars), integer N, N integers
//   integer: 02 int8 | 03 int16 | 04 int32, little-endian, the writer takes the shortest form.
// Names are stored in Latin-1, the panel's single-byte code page.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct TCameraGroup {
    QString Name;
    std::vector<std::uint8_t> Members; // system numbers, in the operator's order

    bool operator==(const TCameraGroup&) const = default;
};

struct TCameraGroupsRead {
    // Every complete group before the first fault, in file order.
    std::vector<TCameraGroup> Groups;
    // Empty when the whole file was read; else what is wrong and at which byte.
    QString Error;
};

// Reads record by record; a fault keeps the groups read before it. Never reads past the data.
TCameraGroupsRead ReadCameraGroups(const QByteArray& data);
QByteArray WriteCameraGroups(const std::vector<TCameraGroup>& groups);
