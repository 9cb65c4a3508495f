#pragma once
// The camera model as the remote API shows it in JSON, and the checks a write through the API
// passes before it reaches a function.

#include "model/uNSFile.h"
#include "model/uNSSystem.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

// "camera", "base" or "ocp".
QString DeviceKey(std::uint8_t type);
// The device type of a key; none for an unknown key.
std::optional<std::uint8_t> DeviceOfKey(const QString& key);

QJsonObject FunctionJson(const TNSFunctionBase& function, std::uint8_t deviceType);
QJsonObject SystemJson(TNSSystem& system, TAllSystems& registry);
QJsonObject FileJson(const TNSFileFunction& file, std::uint8_t deviceType);

// What a write request asks of a function: a value to send, a number of raw steps, or why it
// cannot be done (HTTP status and text).
struct TApiWrite {
    enum TAction { Value, Steps, Refused } Action = Refused;
    std::int32_t Amount = 0; // the raw value, or the steps
    int Status = 0;          // of a refusal
    QString Error;
};

// Reads {"value": n}, {"text": "label"} or {"step": n} against the function.
TApiWrite PlanWrite(const TNSFunctionBase& function, const QJsonObject& body);
