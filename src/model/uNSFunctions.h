#pragma once
// Functions: every parameter of a device (or of the panel) is a function with a 16-bit id, a raw
// value and a descriptor word that says how to show and edit it. Widgets bind to functions; the
// functions write through the control links of their devices.

#include "common/uHelperFuncs.h"
#include "common/uHook.h"
#include "model/uDescriptor.h"
#include "model/uFunctionIds.h"

#include "platform/Scheduler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TNSControl;
class TNSFunctionBase;
class TBlockReader;
class TBlockWriter;

// Descriptor word fields.
enum : std::uint8_t {
    KindAnalog = 0,
    KindMode = 1,
    KindSwitch = 2,
    KindList = 3,
    KindText = 4,
    KindUnit = 5,
};
enum : std::uint8_t { AvailabilityEnabled = 0, AvailabilityDisabled = 1, AvailabilityHidden = 2 };
enum : std::uint8_t { AccessReadOnly = 1 };
enum : std::uint8_t { SizeByte = 0, Size12Bit = 1, SizeWord = 2, SizeCodedDecimal = 3 };

// The connection status function of a device type (1 base station, 2 camera head, 4 OCP); 0 for others.
std::uint16_t StatusFunctionId(std::uint8_t deviceType);

// What a function knows of a widget bound to it; widgets add and remove themselves.
class TNSWidgetBase {
public:
    virtual ~TNSWidgetBase() = default;
    virtual void ValueChanged(std::int32_t value) = 0;
    virtual void AvailabilityChanged(std::uint8_t availability) = 0;
    virtual void ReadWriteChanged(std::uint8_t access) = 0;
    virtual void AlarmChanged(std::uint8_t alarm) = 0;
    virtual void ForgetFunction(TNSFunctionBase* function) = 0;
};

// Notifications from the model to the parts of the program above it, installed at start-up.
struct TModelHooks {
    THook<void(std::int32_t system, bool calling)> SetCall{"SetCall"}; // the call function changed
    THook<void(int code)> BroadcastStateChange{"BroadcastStateChange"}; // 1 diagnose alarm set, 2 cleared
    // A system went on or off line.
    THook<void(std::uint16_t system, bool online)> NotifyCameraSelection{"NotifyCameraSelection"};
};
TModelHooks& ModelHooks();

// Alarm keys (system number * 65536 + function id) the operator has acknowledged.
class TAcknowledgedAlarms {
public:
    void Add(std::int32_t key);
    // Removes the key; the last key takes its place.
    void Remove(std::int32_t key);
    bool Contains(std::int32_t key) const;
    std::size_t Count() const { return FKeys.size(); }
    void Clear() { FKeys.clear(); }

private:
    std::vector<std::int32_t> FKeys;
};
TAcknowledgedAlarms& AcknowledgedAlarms();

inline std::int32_t AlarmKey(std::int32_t system, std::uint16_t id) { return system * 65536 + id; }

// Knob acceleration: the gain grows with the steps turned in one direction in the last half second.
class SlopgatControl {
public:
    SlopgatControl();
    ~SlopgatControl();
    // step: a signed byte in two's complement (1 to 127 up, 128 to 255 down).
    std::int32_t Accelerate(std::uint8_t step);

private:
    static constexpr std::int32_t FThreshold = 150;
    std::unique_ptr<platform::ITimer> FDecayTimer;
    std::int32_t FSlot = 0;
    std::int32_t FSum = 0;
    bool FNegative = false;
    std::array<std::int32_t, 10> FSlots{};
    std::mutex FLock;

    void Decay();
};

class TNSFunctionBase {
public:
    TNSFunctionBase(std::uint16_t id, std::int32_t system);
    virtual ~TNSFunctionBase();
    TNSFunctionBase(const TNSFunctionBase&) = delete;
    TNSFunctionBase& operator=(const TNSFunctionBase&) = delete;

    // Stores a received raw value, clamped to the display range, and notifies.
    virtual void SetValue(std::int32_t raw);
    // Writes a value (for relative functions a knob step) to every link.
    virtual void SendValue(std::int32_t value);
    // Moves the function by exactly this many raw steps, without the knob acceleration: a drag on
    // the screen that must land on a shown value. Coded decimal values take no plain steps.
    void SendSteps(std::int32_t steps);
    // Writes the bytes to every link as a relative step of this function, in an encoding the
    // caller has made.
    void SendRelativeBytes(const TBuffer& bytes);

    void SetDescriptor(std::uint16_t word);
    std::uint16_t BuildDescriptor() const;
    void SetKind(std::uint8_t kind);
    void SetAvailability(std::uint8_t availability);
    void SetRelative(std::uint8_t relative);
    void SetResolution(std::uint8_t sizeCode);
    void SetAccess(std::uint8_t access);
    void SetAlarm(std::uint8_t alarm);

    void SetRange(std::int32_t min, std::int32_t max);
    std::int32_t ToDisplay(std::int32_t raw) const;
    std::int32_t ToRaw(std::int32_t display) const;
    std::int32_t DisplayValue() const { return ToDisplay(FValue); }
    void SetDisplayValue(std::int32_t display) { SetValue(ToRaw(display)); }

    void AddItems(const std::vector<std::int32_t>& values, const std::vector<std::string>& labels);
    std::int32_t ItemIndex() const;
    std::string FormatValue(std::int32_t raw) const;
    // The label of a value of the function's list; none when the list has no label for it.
    std::optional<std::string> LabelOf(std::int32_t value) const;
    // The value a label of the list stands for; none when the text is no label of it.
    std::optional<std::int32_t> ValueOfLabel(const std::string& label) const;

    void AddLink(TNSControl* link);
    void RemoveLink(TNSControl* link);
    void AddWidget(TNSWidgetBase* widget);
    void RemoveWidget(TNSWidgetBase* widget);
    void NotifyValue();
    bool IsDiagnoseFunction() const;

    std::uint16_t Id() const { return FId; }
    std::int32_t System() const { return FSystem; }
    std::int32_t Value() const { return FValue; }
    std::int32_t Min() const { return FMin; }
    std::int32_t Max() const { return FMax; }
    std::uint16_t Descriptor() const { return FDescriptor; }
    std::uint8_t Kind() const { return FKind; }
    std::uint8_t Availability() const { return FAvailability; }
    std::uint8_t Relative() const { return FRelative; }
    std::uint8_t Resolution() const { return FResolution; }
    std::uint8_t Access() const { return FAccess; }
    std::uint8_t Alarm() const { return FAlarm; }
    const std::vector<TNSControl*>& Links() const { return FLinks; }
    const std::vector<TNSWidgetBase*>& Widgets() const { return FWidgets; }

    // Fields the control protocol and the pages set directly.
    bool FInfoRequested = false;
    bool FInfoComplete = false;
    bool FUnitKnown = false; // the unit information asked for when the kind became 5 has arrived
    bool FForceNotify = false;
    TBuffer FData;
    std::uint8_t FDeviceType = 0;
    std::vector<std::string> FTexts;
    std::vector<std::int32_t> FValues;

    std::function<void(TNSFunctionBase* sender)> OnValue;
    std::function<void(TNSFunctionBase* sender)> OnAlarm;
    std::function<void(TNSFunctionBase* sender)> OnChange;
    std::function<void(TNSFunctionBase* sender)> OnMonitor;
    std::function<void(TNSFunctionBase* function, std::int32_t value)> OnWrite; // panel functions only

    // Clears the links, as a function of a device that went away.
    void ClearLinks() { FLinks.clear(); }

    std::uint8_t FDecimals = 0;
    std::uint16_t FUnitCode = 0;
    std::string FName;
    std::string FUnit;

    // The description record of scene files: id, descriptor word, for measured values (kind 5)
    // decimals, unit code, name and unit, then the labelled values of the list.
    void SaveDescription(TBlockWriter& writer) const;
    // Reads this function's record, all of it or nothing: false when it runs past the end of its
    // block or is another function's. The descriptor word is read but not applied.
    bool LoadDescription(TBlockReader& reader);

protected:
    std::int32_t FMin = 0;
    std::int32_t FMax = 99;
    std::int32_t FSpan = 100;
    std::uint16_t FDescriptor = 0;
    std::int32_t FValue = 0;
    std::uint8_t FKind = 0;
    std::uint8_t FAvailability = 0;
    std::uint8_t FRelative = 0;
    std::uint8_t FResolution = 0;
    std::uint8_t FAccess = 0;
    std::uint8_t FAlarm = 0;
    std::uint16_t FId;
    std::int32_t FSystem;
    std::unique_ptr<SlopgatControl> FAccel; // made at the first accelerated step
    std::vector<TNSWidgetBase*> FWidgets;
    std::vector<TNSControl*> FLinks;

    // Raw steps of the value's width: 256, 4096 or 65536.
    std::int32_t Steps() const;
    TBuffer ValueBytes(std::int32_t value) const;
    void WriteBytes(std::uint16_t descriptor, const TBuffer& bytes);
    void UpdateDescriptorField(TDescriptor::TField field, std::uint8_t value);
    template <typename Call>
    void TellWidgets(Call call);
    void RaiseChange();
};

class TNSFunctionEx : public TNSFunctionBase {
public:
    // Also takes the function's name from the menu.
    TNSFunctionEx(std::uint16_t id, std::int32_t system);
};

class TNSFunctionEx2 : public TNSFunctionEx {
public:
    using TNSFunctionEx::TNSFunctionEx;
    void SendValue(std::int32_t value) override;

    std::function<void(TNSFunctionBase* sender, std::int32_t value)> OnSent;
};

class TNSFunctionEx3 : public TNSFunctionEx2 {
public:
    using TNSFunctionEx2::TNSFunctionEx2;
    // Tells every bound widget to forget this function.
    ~TNSFunctionEx3() override;
};

// Function 2326: the colour corrector's configuration entry.
class TNSColorCorrectorFunction : public TNSFunctionEx3 {
public:
    using TNSFunctionEx3::TNSFunctionEx3;
};

// Connection status of a device (2433 camera, 2434 base station, 2435 OCP): losing the
// connection raises its alarm, any other change clears it.
class TNSCommFunction : public TNSFunctionEx3 {
public:
    using TNSFunctionEx3::TNSFunctionEx3;
    void SetValue(std::int32_t raw) override;
};

// The functions of one device by id: a direct index, with pages of slots made on first use so
// that hundreds of lists stay small.
class TNSFunctionList {
public:
    explicit TNSFunctionList(std::int32_t system);
    ~TNSFunctionList();
    TNSFunctionList(const TNSFunctionList&) = delete;
    TNSFunctionList& operator=(const TNSFunctionList&) = delete;

    TNSFunctionBase* GetOrCreate(std::uint16_t id);
    TNSFunctionBase* Find(std::uint16_t id) const;
    // Frees the function in the slot and stores the given one (none empties the slot).
    void Replace(std::uint16_t id, std::unique_ptr<TNSFunctionBase> function);
    void MarkUnavailable(std::uint16_t id);
    void MarkAllUnavailable();
    void ClearFunctions();
    // Visits every function in id order; the visitor may replace functions of later ids.
    void ForEach(const std::function<void(TNSFunctionBase*)>& visit) const;
    std::size_t Count() const;
    std::int32_t System() const { return FSystem; }
    // Changes whenever a function enters the list, to a value no list has had before, so that a
    // follower of many lists looks again only at those that changed.
    std::uint64_t Stamp() const { return FStamp; }

private:
    static constexpr std::size_t PageSize = 256;
    using TPage = std::array<std::unique_ptr<TNSFunctionBase>, PageSize>;

    std::int32_t FSystem;
    std::array<std::unique_ptr<TPage>, 65536 / PageSize> FPages;
    std::uint64_t FStamp = 0;

    void NewStamp();

    std::unique_ptr<TNSFunctionBase>& Slot(std::uint16_t id);
};
