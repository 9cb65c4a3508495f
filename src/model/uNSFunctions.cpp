/*
 * Models a device's functions: each holds a value, a descriptor and a list of labelled values, and
 * stands between the control links and the widgets. Incoming values pass through SetValue, which
 * limits them and tells handlers and widgets; input from the operator leaves through SendValue or
 * SendSteps, which encode it in the function's width and write it to the links. SetDescriptor
 * spreads a descriptor word over setters that keep word and fields in step. TNSFunctionList owns
 * the functions by id and hides them when they become unavailable, so pointers stay good until
 * functions are replaced or cleared.
 */
#include "model/uNSFunctions.h"

#include "common/uAssert.h"
#include "common/uDeviceText.h"
#include "model/uKnobStep.h"
#include "model/uMeasuredNumber.h"
#include "model/uMenuTable.h"
#include "model/uNSControl.h"
#include "model/uNSSceneFile.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

TModelHooks& ModelHooks()
{
    static TModelHooks hooks;
    return hooks;
}

// 0 means that the device type has no status function.
std::uint16_t StatusFunctionId(std::uint8_t deviceType)
{
    switch (deviceType) {
    case 1:
        return BaseStationCommId;
    case 2:
        return CameraCommId;
    case 4:
        return OcpCommId;
    default:
        return 0;
    }
}

// ------------------------------------------------------------------------ acknowledged alarms

TAcknowledgedAlarms& AcknowledgedAlarms()
{
    static TAcknowledgedAlarms alarms;
    return alarms;
}

// Keeps each key once, so Remove needs to take out only one.
void TAcknowledgedAlarms::Add(std::int32_t key)
{
    if (!Contains(key))
        FKeys.push_back(key);
}

void TAcknowledgedAlarms::Remove(std::int32_t key)
{
    // The order of the keys has no meaning, so the last key fills the gap and nothing is shifted.
    const auto found = std::find(FKeys.begin(), FKeys.end(), key);
    if (found == FKeys.end())
        return;
    *found = FKeys.back();
    FKeys.pop_back();
}

bool TAcknowledgedAlarms::Contains(std::int32_t key) const { return std::find(FKeys.begin(), FKeys.end(), key) != FKeys.end(); }

// ------------------------------------------------------------------------------ acceleration

SlopgatControl::SlopgatControl() = default;

SlopgatControl::~SlopgatControl() = default;

// Turns a knob step into a larger one the faster the knob turns: the gain is 4 while the recent
// sum is within half of FThreshold, 8 within all of it and 16 beyond. With a threshold of 40, a
// step of 3 gives 12 at a sum of 10, 24 at 25 and 48 at 40.
std::int32_t SlopgatControl::Accelerate(std::uint8_t step)
{
    const std::int32_t count = TKnobStep::Count(step);
    const bool negative = count < 0;
    const std::int32_t magnitude = std::abs(count);
    std::int32_t sum;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // A change of direction forgets the history, so turning back starts from the new step
        // alone and not from the speed built up before.
        if (negative != FNegative) {
            FSlots.fill(0);
            FSlot = 0;
            FSum = 0;
        }
        FNegative = negative;
        const std::int32_t signedStep = negative ? -magnitude : magnitude;
        FSum += signedStep;
        FSlots[static_cast<std::size_t>(FSlot)] += signedStep;
        // Copied under the lock, so that the gain can be worked out after it is released.
        sum = FSum;
    }
    const std::int32_t gain = (sum > -FThreshold / 2 && sum < FThreshold / 2) ? 4 : (sum > -FThreshold && sum < FThreshold) ? 8 : 16;
    // With nothing left in the sum there is nothing to decay. Otherwise one timer is created and
    // kept for the steps that follow.
    if (sum == 0) {
        FDecayTimer.reset();
    } else if (!FDecayTimer) {
        FDecayTimer = platform::Scheduler().createTimer(50);
        FDecayTimer->OnTimer = [this] { Decay(); };
        FDecayTimer->setEnabled(true);
    }
    return negative ? -magnitude * gain : magnitude * gain;
}

// The slots form a ring of ten, advanced every 50 ms. The slot entered is the oldest: its steps
// leave the sum before it is reused, so a step counts for at most about 500 ms.
void SlopgatControl::Decay()
{
    std::lock_guard<std::mutex> lock(FLock);
    FSlot = (FSlot + 1) % 10;
    FSum -= FSlots[static_cast<std::size_t>(FSlot)];
    FSlots[static_cast<std::size_t>(FSlot)] = 0;
}

// ---------------------------------------------------------------------------------- functions

TNSFunctionBase::TNSFunctionBase(std::uint16_t id, std::int32_t system) : FId(id), FSystem(system)
{
    // The range must be set before SetValue, which limits the value to it.
    SetRange(0, 99);
    SetDescriptor(32); // hidden, kind 0, until the device describes the function
    SetValue(0);
    FInfoRequested = FInfoComplete = false;
    // Set after SetDescriptor, whose call of SetAlarm clears it. The first alarm state is thus
    // reported even when it equals the initial one.
    FForceNotify = true;
    OnChange = nullptr;
    OnMonitor = nullptr;
}

TNSFunctionBase::~TNSFunctionBase()
{
    OnValue = nullptr;
    OnAlarm = nullptr;
}

// The number of raw values in the function's width. Coded decimal would fall into the default, but
// the conversions return before they ask.
std::int32_t TNSFunctionBase::Steps() const
{
    switch (FResolution) {
    case SizeByte:
        return 256;
    case Size12Bit:
        return 4096;
    default:
        return 65536;
    }
}

void TNSFunctionBase::SetRange(std::int32_t min, std::int32_t max)
{
    FMin = min;
    FMax = max;
    // Both ends count: 0 to 99 spans 100 values.
    FSpan = max - min + 1;
}

std::int32_t TNSFunctionBase::ToDisplay(std::int32_t raw) const
{
    if (FResolution == SizeCodedDecimal)
        return raw;
    // Raw 128 of a byte function with range 0 to 99 shows 128 * 100 / 256 = 50. The product is
    // taken in 64 bits because a word times a wide span exceeds 32.
    return static_cast<std::int32_t>(FMin + (static_cast<std::int64_t>(raw) * FSpan) / Steps());
}

std::int32_t TNSFunctionBase::ToRaw(std::int32_t display) const
{
    if (FResolution == SizeCodedDecimal)
        return display;
    if (FSpan == 0)
        return 0;
    // Rounded up to the smallest raw value that shows as this number: for 33 in 0 to 99, 84.48
    // becomes 85, which shows 33, while 84 would show 32.
    return static_cast<std::int32_t>(std::ceil((static_cast<double>(display) - FMin) * Steps() / FSpan));
}

void TNSFunctionBase::SetValue(std::int32_t raw)
{
    FValue = raw;
    // The limits apply to the displayed value: raw 300 on a byte function with range 0 to 99 would
    // show 117 and is replaced by ToRaw(99), which is 254.
    if (ToDisplay(FValue) < FMin)
        FValue = ToRaw(FMin);
    if (ToDisplay(FValue) > FMax)
        FValue = ToRaw(FMax);
    // Analog functions keep the limited value as bytes as well; for coded decimal FData is left
    // untouched.
    if (FKind == KindAnalog) {
        if (FResolution == SizeByte)
            FData = {static_cast<std::uint8_t>(FValue & 0xFF)};
        else if (FResolution != SizeCodedDecimal)
            FData = WordToBytes(static_cast<std::uint16_t>(FValue & 0xFFFF));
    }
    // Sent even when the value is the same as before.
    NotifyValue();
}

template <typename Call>
void TNSFunctionBase::TellWidgets(Call call)
{
    // By index: a widget may remove itself (or others) while it is told.
    for (std::size_t i = 0; i < FWidgets.size(); ++i) {
        NS_CHECK(FWidgets[i], continue);
        call(FWidgets[i]);
    }
}

void TNSFunctionBase::RaiseChange()
{
    if (auto handler = OnChange)
        handler(this);
}

// Tells in a fixed order: OnValue, the widgets, the call hook, OnChange and last OnMonitor, which
// is reserved for diagnose functions and the tally state. Handlers are copied before the call, so
// one may replace itself while it runs.
void TNSFunctionBase::NotifyValue()
{
    if (auto handler = OnValue)
        handler(this);
    TellWidgets([this](TNSWidgetBase* w) { w->ValueChanged(FValue); });
    if (FId == CallFunctionId)
        ModelHooks().SetCall(FSystem, FValue != 0);
    RaiseChange();
    if (IsDiagnoseFunction() || FId == TallyStateId) {
        if (auto handler = OnMonitor)
            handler(this);
    }
}

void TNSFunctionBase::SendValue(std::int32_t value)
{
    // Rebuilt from the fields, so the write carries the function's present settings.
    FDescriptor = BuildDescriptor();
    std::int32_t v = value;
    // For a relative function the value is a coded knob step. Byte functions send the decoded
    // count as it is; 12-bit and word functions pass the undecoded step to Accelerate, which
    // decodes it itself and applies the gain.
    if (FRelative == 1) {
        v = TKnobStep::Count(value);
        if (FResolution == Size12Bit || FResolution == SizeWord) {
            if (!FAccel)
                FAccel = std::make_unique<SlopgatControl>();
            v = FAccel->Accelerate(static_cast<std::uint8_t>(value));
        }
    }
    // Coded decimal functions are not written to.
    if (FResolution != SizeCodedDecimal)
        WriteBytes(FDescriptor, ValueBytes(v));
    // Only the call function takes the new value at once; the others keep theirs until SetValue is
    // called.
    if (FId == CallFunctionId)
        FValue = value;
}

void TNSFunctionBase::SendSteps(std::int32_t steps)
{
    if (FResolution == SizeCodedDecimal || steps == 0)
        return;
    const std::int32_t limit = Steps() / 2 - 1; // as far as the width's two's complement reaches
    // The limit is 127 for a byte, 2047 for 12 bits and 32767 for a word, so 200 steps on a byte
    // function go out as 127.
    SendRelativeBytes(ValueBytes(std::clamp(steps, -limit, limit)));
}

// Marks just this write as relative; FRelative and FDescriptor keep their values.
void TNSFunctionBase::SendRelativeBytes(const TBuffer& bytes)
{
    WriteBytes(TDescriptor(BuildDescriptor()).With(TDescriptor::Relative, 1).Word(), bytes);
}

// The value in the width of the function, negative ones in two's complement.
TBuffer TNSFunctionBase::ValueBytes(std::int32_t v) const
{
    // On a byte function -3 becomes 253, on a 12-bit function -1 becomes 4095.
    if (v < 0)
        v += Steps();
    return FResolution == SizeByte ? TBuffer{static_cast<std::uint8_t>(v & 0xFF)} : WordToBytes(static_cast<std::uint16_t>(v & 0xFFFF));
}

void TNSFunctionBase::WriteBytes(std::uint16_t descriptor, const TBuffer& bytes)
{
    const auto links = FLinks; // a failing link may clear the list while it is written to
    for (TNSControl* link : links)
        link->SendWrite(FId, descriptor, bytes);
}

// Values and labels belong together by index. Both lengths are tested because the two lists are
// filled separately, and the first match wins among duplicates.
std::optional<std::string> TNSFunctionBase::LabelOf(std::int32_t value) const
{
    for (std::size_t i = 0; i < FValues.size() && i < FTexts.size(); ++i)
        if (FValues[i] == value)
            return FTexts[i];
    return std::nullopt;
}

std::optional<std::int32_t> TNSFunctionBase::ValueOfLabel(const std::string& label) const
{
    for (std::size_t i = 0; i < FValues.size() && i < FTexts.size(); ++i)
        if (FTexts[i] == label)
            return FValues[i];
    return std::nullopt;
}

std::uint16_t TNSFunctionBase::BuildDescriptor() const
{
    return TDescriptor::Of(FKind, FAvailability, FRelative, FResolution, FAccess).Word();
}

// Keeps the word right when a setter is called on its own and not through SetDescriptor.
void TNSFunctionBase::UpdateDescriptorField(TDescriptor::TField field, std::uint8_t value)
{
    FDescriptor = TDescriptor(FDescriptor).With(field, value).Word();
}

// An unchanged word returns at once and repeats no notification. The word is stored whole first;
// the setters then act only on the fields that differ, apart from a forced alarm notification.
void TNSFunctionBase::SetDescriptor(std::uint16_t word)
{
    if (word == FDescriptor)
        return;
    FDescriptor = word;
    const TDescriptor d(word);
    SetKind(d.Get(TDescriptor::Kind));
    SetAvailability(d.Get(TDescriptor::Availability));
    SetRelative(d.Get(TDescriptor::Relative));
    SetResolution(d.Get(TDescriptor::SizeCode));
    SetAccess(d.Get(TDescriptor::Access));
    SetAlarm(d.Get(TDescriptor::Alarm));
}

void TNSFunctionBase::SetKind(std::uint8_t kind)
{
    if (kind == FKind)
        return;
    FKind = kind;
    UpdateDescriptorField(TDescriptor::Kind, kind);
    if (kind == KindUnit) {
        // Name, unit and decimals are unknown for a function that has just become a measured one,
        // so each link is asked for them.
        FUnitKnown = false;
        const auto links = FLinks;
        for (TNSControl* link : links)
            link->RequestUnitInfo(FId);
    }
}

void TNSFunctionBase::SetAvailability(std::uint8_t availability)
{
    if (availability == FAvailability)
        return;
    FAvailability = availability;
    UpdateDescriptorField(TDescriptor::Availability, availability);
    TellWidgets([availability](TNSWidgetBase* w) { w->AvailabilityChanged(availability); });
    RaiseChange();
}

void TNSFunctionBase::SetRelative(std::uint8_t relative)
{
    if (relative == FRelative)
        return;
    FRelative = relative;
    UpdateDescriptorField(TDescriptor::Relative, relative);
}

void TNSFunctionBase::SetResolution(std::uint8_t sizeCode)
{
    if (sizeCode == FResolution)
        return;
    FResolution = sizeCode;
    UpdateDescriptorField(TDescriptor::SizeCode, sizeCode);
}

void TNSFunctionBase::SetAccess(std::uint8_t access)
{
    if (access == FAccess)
        return;
    FAccess = access;
    UpdateDescriptorField(TDescriptor::Access, access);
    TellWidgets([access](TNSWidgetBase* w) { w->ReadWriteChanged(access); });
    RaiseChange();
}

void TNSFunctionBase::SetAlarm(std::uint8_t alarm)
{
    // FForceNotify lets one unchanged state through, after creation and after MarkUnavailable.
    if (alarm == FAlarm && !FForceNotify)
        return;
    FAlarm = alarm;
    UpdateDescriptorField(TDescriptor::Alarm, alarm);
    if (auto handler = OnAlarm)
        handler(this);
    // Diagnose functions also broadcast the change: 1 for an alarm, 2 for its end.
    if (IsDiagnoseFunction())
        ModelHooks().BroadcastStateChange(alarm ? 1 : 2);
    TellWidgets([alarm](TNSWidgetBase* w) { w->AlarmChanged(alarm); });
    RaiseChange();
    FForceNotify = false;
    // An alarm that ended loses its acknowledgement, so it counts as new when it returns.
    if (alarm == 0)
        AcknowledgedAlarms().Remove(AlarmKey(FSystem, FId));
}

// Appends to what is there; a caller that wants to replace the list clears FValues and FTexts
// first, as HandleFileEntry does.
void TNSFunctionBase::AddItems(const std::vector<std::int32_t>& values, const std::vector<std::string>& labels)
{
    FValues.insert(FValues.end(), values.begin(), values.end());
    FTexts.insert(FTexts.end(), labels.begin(), labels.end());
}

// -1 stands both for a kind without items and for a value that is not in the list.
std::int32_t TNSFunctionBase::ItemIndex() const
{
    if (FKind != KindMode && FKind != KindSwitch)
        return -1;
    const auto found = std::find(FValues.begin(), FValues.end(), FValue);
    return found == FValues.end() ? -1 : static_cast<std::int32_t>(found - FValues.begin());
}

std::string TNSFunctionBase::FormatValue(std::int32_t raw) const
{
    switch (FKind) {
    case KindAnalog: {
        // Indexed by the size code, so FResolution must be 0 to 3. Numbers below 10 get a leading
        // zero: 5 shows as "05".
        static const std::int32_t masks[] = {0xFF, 0xFFF, 0xFFFF, 0xFF};
        return Format("%.2d", ToDisplay(raw & masks[FResolution]));
    }
    case KindMode:
    case KindSwitch:
    case KindList:
        return LabelOf(raw).value_or(std::to_string(raw));
    case KindText:
        return DeviceTextToUtf8(FData.data(), FData.size());
    case KindUnit: {
        // Measured values come from FData and not from raw; a single byte is taken as it is, and
        // no data counts as 0.
        const std::uint16_t w = FData.size() >= 2 ? BytesToWord(FData[0], FData[1]) : (FData.empty() ? 0 : FData[0]);
        const double number = MeasuredNumber(w, FResolution);
        // Larger numbers lose decimals to keep the text short: with FDecimals at 3, 9.876 keeps
        // all three, 12.34 gets two, 123.4 one and 1234 none.
        int decimals = FDecimals;
        if (number >= 10 && decimals > 2)
            decimals = 2;
        if (number >= 100 && decimals > 1)
            decimals = 1;
        if (number >= 1000)
            decimals = 0;
        // Units of one character are set off by a space, longer ones follow directly: "12.34 V"
        // but "12.34dB".
        return Format(Utf8Length(FUnit) < 2 ? "%.*f %s" : "%.*f%s", decimals, number, FUnit.c_str());
    }
    default:
        return std::to_string(FValue);
    }
}

// Each link is held once, so a write does not go to it twice.
void TNSFunctionBase::AddLink(TNSControl* link)
{
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end())
        FLinks.push_back(link);
}

void TNSFunctionBase::RemoveLink(TNSControl* link) { FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end()); }

void TNSFunctionBase::AddWidget(TNSWidgetBase* widget)
{
    if (std::find(FWidgets.begin(), FWidgets.end(), widget) == FWidgets.end())
        FWidgets.push_back(widget);
}

void TNSFunctionBase::RemoveWidget(TNSWidgetBase* widget)
{
    FWidgets.erase(std::remove(FWidgets.begin(), FWidgets.end(), widget), FWidgets.end());
}

bool TNSFunctionBase::IsDiagnoseFunction() const
{
    return std::any_of(DiagnoseFunctions.begin(), DiagnoseFunctions.end(), [this](const TDiagnoseFunction& d) { return d.Id == FId; });
}

TNSFunctionEx::TNSFunctionEx(std::uint16_t id, std::int32_t system) : TNSFunctionBase(id, system)
{
    if (const TMenuDefinition* definition = FindMenuDefinition(id))
        FName = definition->SubCaption;
}

// OnSent follows the write and gets the value as it was passed in, not the decoded or accelerated
// one.
void TNSFunctionEx2::SendValue(std::int32_t value)
{
    TNSFunctionEx::SendValue(value);
    if (auto handler = OnSent)
        handler(this, value);
}

TNSFunctionEx3::~TNSFunctionEx3()
{
    // No widget may keep a pointer to a function that is gone. The list is copied because a widget
    // may remove itself from it while it forgets.
    const auto widgets = FWidgets;
    for (TNSWidgetBase* widget : widgets)
        widget->ForgetFunction(this);
}

// Only a fall from 1 to 0 raises the alarm, any other change ends it, and an equal value leaves it
// alone. The alarm is set before the value, so its handlers still see the old value.
void TNSCommFunction::SetValue(std::int32_t raw)
{
    if (raw != FValue)
        SetAlarm(FValue == 1 && raw == 0 ? 1 : 0);
    TNSFunctionEx3::SetValue(raw);
}

// ------------------------------------------------------------------------------ function list

TNSFunctionList::TNSFunctionList(std::int32_t system) : FSystem(system) {}

TNSFunctionList::~TNSFunctionList() { ClearFunctions(); }

// Pages are created on first use, so widely spread ids cost little. With a PageSize of 256, for
// example, id 1000 is slot 232 of page 3.
std::unique_ptr<TNSFunctionBase>& TNSFunctionList::Slot(std::uint16_t id)
{
    auto& page = FPages[id / PageSize];
    if (!page)
        page = std::make_unique<TPage>();
    return (*page)[id % PageSize];
}

TNSFunctionBase* TNSFunctionList::GetOrCreate(std::uint16_t id)
{
    auto& slot = Slot(id);
    if (!slot) {
        slot = std::make_unique<TNSFunctionEx3>(id, FSystem);
        NewStamp();
    }
    return slot.get();
}

// Unlike Slot this creates no page, so looking up an unknown id changes nothing.
TNSFunctionBase* TNSFunctionList::Find(std::uint16_t id) const
{
    const auto& page = FPages[id / PageSize];
    return page ? (*page)[id % PageSize].get() : nullptr;
}

void TNSFunctionList::Replace(std::uint16_t id, std::unique_ptr<TNSFunctionBase> function)
{
    auto& slot = Slot(id);
    // The old function is destroyed before the new one moves in, so its widgets have let go of it
    // and a lookup meanwhile finds the slot empty. Pointers to the old function end here.
    slot.reset();
    slot = std::move(function);
    if (slot)
        NewStamp();
}

void TNSFunctionList::NewStamp()
{
    // One counter serves all lists, so no stamp is given out twice.
    static std::uint64_t last = 0; // functions live on the main thread only
    FStamp = ++last;
}

void TNSFunctionList::MarkUnavailable(std::uint16_t id)
{
    TNSFunctionBase* function = Find(id);
    if (!function)
        return;
    // The status function stays visible and keeps its links: its value falls to 0, which raises
    // its alarm if it was 1.
    if (dynamic_cast<TNSCommFunction*>(function)) {
        function->SetValue(0);
        return;
    }
    function->SetAvailability(AvailabilityHidden);
    function->ClearLinks();
    // When the function comes back, its alarm state is reported even if it has not changed.
    function->FForceNotify = true;
}

void TNSFunctionList::MarkAllUnavailable()
{
    ForEach([this](TNSFunctionBase* f) { MarkUnavailable(f->Id()); });
}

void TNSFunctionList::ClearFunctions()
{
    // Every function is hidden before the first is freed, so handlers called by this still find
    // the others.
    MarkAllUnavailable();
    for (auto& page : FPages)
        page.reset();
}

void TNSFunctionList::ForEach(const std::function<void(TNSFunctionBase*)>& visit) const
{
    for (std::size_t p = 0; p < FPages.size(); ++p) {
        // The page is tested at each step because visit may clear the list. Functions are visited
        // in ascending order of id.
        for (std::size_t s = 0; s < PageSize && FPages[p]; ++s) {
            if (TNSFunctionBase* function = (*FPages[p])[s].get())
                visit(function);
        }
    }
}

std::size_t TNSFunctionList::Count() const
{
    std::size_t count = 0;
    ForEach([&count](TNSFunctionBase*) { ++count; });
    return count;
}

// ---------------------------------------------------------------------- scene file descriptions

void TNSFunctionBase::SaveDescription(TBlockWriter& writer) const
{
    writer.WordLE(FId);
    writer.WordLE(FDescriptor);
    if (TDescriptor(FDescriptor).Get(TDescriptor::Kind) == KindUnit) {
        writer.Byte(FDecimals);
        writer.WordLE(FUnitCode);
        writer.ShortString(FName);
        writer.ShortString(FUnit);
    }
    // Only complete pairs are written, and no more than the count's 16 bits can state.
    const std::size_t count = std::min({FValues.size(), FTexts.size(), std::size_t{0xFFFF}});
    writer.WordLE(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        // The low 16 bits are stored and read back unsigned, so values from 0 to 65535 return
        // unchanged.
        writer.WordLE(static_cast<std::uint16_t>(FValues[i] & 0xFFFF));
        writer.ShortString(FTexts[i]);
    }
}

// Reads everything into locals and takes it over only when the block was read without error and is
// for this id; on false the function is unchanged.
bool TNSFunctionBase::LoadDescription(TBlockReader& reader)
{
    const std::uint16_t id = reader.WordLE();
    // The saved word only decides whether the unit fields follow, as it did when saving; it does
    // not replace FDescriptor.
    const bool measured = TDescriptor(reader.WordLE()).Get(TDescriptor::Kind) == KindUnit;
    std::uint8_t decimals = 0;
    std::uint16_t unitCode = 0;
    std::string name, unit;
    if (measured) {
        decimals = reader.Byte();
        unitCode = reader.WordLE();
        name = reader.ShortString();
        unit = reader.ShortString();
    }
    std::vector<std::int32_t> values;
    std::vector<std::string> labels;
    // Ok is tested on each round, so a block that ends early stops the loop instead of running
    // through a large count.
    for (std::uint16_t count = reader.WordLE(); count > 0 && reader.Ok(); --count) {
        values.push_back(reader.WordLE());
        labels.push_back(reader.ShortString());
    }
    if (!reader.Ok() || id != FId)
        return false;
    if (measured) {
        FDecimals = decimals;
        FUnitCode = unitCode;
        FName = name;
        FUnit = unit;
        FUnitKnown = true;
    }
    FValues = std::move(values);
    FTexts = std::move(labels);
    return true;
}
