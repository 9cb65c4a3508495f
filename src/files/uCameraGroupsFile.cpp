/*
 * Converts the camera groups to bytes and back, without touching a file itself. Reading goes
 * through one TComponentReader whose position only moves forward. A wrong marker or a short buffer
 * throws EReadError out of whatever depth it happens at, and ReadCameraGroups alone catches it, so
 * callers get the groups finished so far plus a text instead of an exception. Writing appends to a
 * single byte array and must stay in step with the order in which ReadGroup takes the values.
 */
#include "files/uCameraGroupsFile.h"

#include <stdexcept>

namespace {

const QByteArray Signature("TPF0");

// These tags are part of the stored format: each stands in front of its value and tells the reader
// how many bytes follow.
enum : std::uint8_t {
    ListEnd = 0x00,
    ListBegin = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    ShortString = 0x06,
    LongString = 0x0C,
};

struct EReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the component stream front to back; every read checks the bytes left first.
class TComponentReader {
public:
    explicit TComponentReader(const QByteArray& data) : FData(data) {}

    qsizetype Position() const { return FPosition; }

    void ReadSignature()
    {
        if (Take(Signature.size()) != Signature)
            throw EReadError("bad signature");
    }

    std::uint8_t ReadByte() { return static_cast<std::uint8_t>(Take(1).at(0)); }

    // Whether the list ends here (the end marker is consumed).
    bool EndOfList()
    {
        // Only looks at the byte: when it is not the end marker it is the first byte of the next
        // record's signature, which ReadGroup still has to take.
        if (Peek() != ListEnd)
            return false;
        ReadByte();
        return true;
    }

    std::int32_t ReadInteger()
    {
        switch (ReadByte()) {
        // The cast to a signed byte extends the sign, so FF reads as -1 and not as 255.
        case Int8: return static_cast<std::int8_t>(ReadByte());
        case Int16: return static_cast<std::int16_t>(LittleEndian(2));
        case Int32: return static_cast<std::int32_t>(LittleEndian(4));
        default: throw EReadError("unknown integer type");
        }
    }

    QString ReadString()
    {
        switch (ReadByte()) {
        case ShortString: return QString::fromLatin1(Take(ReadByte()));
        // The unsigned length widens to 64 bits in Take, so a huge one fails the size check there
        // instead of turning negative.
        case LongString: return QString::fromLatin1(Take(LittleEndian(4)));
        default: throw EReadError("unknown string type");
        }
    }

private:
    std::uint8_t Peek() const
    {
        if (FPosition >= FData.size())
            throw EReadError("file ends early");
        return static_cast<std::uint8_t>(FData.at(FPosition));
    }

    QByteArray Take(qint64 count)
    {
        // Compares with the bytes left rather than adding count to the position, and throws before
        // the position moves.
        if (count < 0 || count > FData.size() - FPosition)
            throw EReadError("file ends early");
        const QByteArray bytes = FData.mid(FPosition, count);
        FPosition += count;
        return bytes;
    }

    std::uint32_t LittleEndian(int size)
    {
        const QByteArray bytes = Take(size);
        std::uint32_t value = 0;
        // Starts at the last byte, the most significant one: 2C 01 gives 01 first, then 012C,
        // which is 300.
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes.at(i));
        return value;
    }

    // A reference, not a copy: the byte array must outlive the reader.
    const QByteArray& FData;
    qsizetype FPosition = 0;
};

// Any fault throws, so a half-read group never reaches the caller's list.
TCameraGroup ReadGroup(TComponentReader& reader)
{
    TCameraGroup group;
    reader.ReadSignature();
    group.Name = reader.ReadString();
    const std::int32_t count = reader.ReadInteger();
    if (count < 0)
        throw EReadError("negative member count");
    // Each member takes at least two bytes, so a huge count runs into the end of the data.
    for (std::int32_t i = 0; i < count; ++i)
        group.Members.push_back(static_cast<std::uint8_t>(reader.ReadInteger()));
    return group;
}

void AppendLittleEndian(QByteArray& out, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(static_cast<char>(value >> (8 * i)));
}

void WriteInteger(QByteArray& out, std::int32_t value)
{
    // The ranges are signed: 99 is written as 02 63, but 200 does not fit a signed byte and
    // becomes 03 C8 00.
    if (value >= -128 && value <= 127) {
        out.append(static_cast<char>(Int8));
        AppendLittleEndian(out, static_cast<std::uint32_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        out.append(static_cast<char>(Int16));
        AppendLittleEndian(out, static_cast<std::uint32_t>(value), 2);
    } else {
        out.append(static_cast<char>(Int32));
        AppendLittleEndian(out, static_cast<std::uint32_t>(value), 4);
    }
}

void WriteString(QByteArray& out, const QString& text)
{
    // The length written is that of the converted bytes, so it must be taken after the conversion.
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() <= 255) {
        out.append(static_cast<char>(ShortString));
        AppendLittleEndian(out, static_cast<std::uint32_t>(bytes.size()), 1);
    } else {
        out.append(static_cast<char>(LongString));
        AppendLittleEndian(out, static_cast<std::uint32_t>(bytes.size()), 4);
    }
    out.append(bytes);
}

} // namespace

TCameraGroupsRead ReadCameraGroups(const QByteArray& data)
{
    TCameraGroupsRead result;
    TComponentReader reader(data);
    try {
        reader.ReadSignature();
        if (reader.ReadByte() != ListBegin)
            throw EReadError("no list start");
        // Data cut off exactly between two groups is still reported, because the end marker is
        // then missing and EndOfList throws.
        while (!reader.EndOfList())
            result.Groups.push_back(ReadGroup(reader));
    } catch (const EReadError& error) {
        // For data that ends early this is the start of the bytes that could not be taken; for a
        // wrong signature or tag it is the byte behind it.
        result.Error = QStringLiteral("%1 at byte %2").arg(QString::fromLatin1(error.what())).arg(reader.Position());
    }
    return result;
}

// An empty list still gives six bytes: the signature, 01 and 00.
QByteArray WriteCameraGroups(const std::vector<TCameraGroup>& groups)
{
    QByteArray out = Signature;
    out.append(static_cast<char>(ListBegin));
    for (const TCameraGroup& group : groups) {
        out.append(Signature);
        WriteString(out, group.Name);
        WriteInteger(out, static_cast<std::int32_t>(group.Members.size()));
        for (std::uint8_t member : group.Members)
            WriteInteger(out, member);
    }
    out.append(static_cast<char>(ListEnd));
    return out;
}
