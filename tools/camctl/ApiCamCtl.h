#pragma once
// camctl's commands through a panel's remote API instead of straight to the devices: the same
// output and exit codes, for scripts that work where a panel is in between.

#include "CamCtl.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrl>

#include <iosfwd>
#include <string>

class TApiCamCtl {
public:
    TApiCamCtl(const TCamCtlOptions& options, std::ostream& out, std::ostream& err);

    int Discover();
    int Dump(int system);
    int Set(int system, std::uint16_t id, const std::string& value);
    int Step(int system, std::uint16_t id, int steps);
    int Alarm(int system, std::uint16_t id, bool raised);
    int Watch(int system, int durationMs);
    int Files(int system);
    int FileCommand(int system, std::uint16_t id, const std::string& command, const std::string& name);
    int SaveFile(int system, std::uint16_t id, const std::string& path);
    int LoadFile(int system, std::uint16_t id, const std::string& path, bool selective);

private:
    struct TAnswer {
        int Status = 0; // 0: the panel did not answer
        QJsonObject Json;
    };

    TCamCtlOptions FOptions;
    std::ostream& FOut;
    std::ostream& FErr;
    QNetworkAccessManager FHttp;

    TAnswer Call(const QByteArray& method, const QString& path, const QJsonObject& body, int timeoutMs);
    // The exit code of a failed answer, with the panel's reason on err.
    int Failure(const TAnswer& answer, int notFound);
    int Write(int system, std::uint16_t id, const QJsonObject& body);
    QString DeviceQuery() const;
    bool Wanted(const QString& device) const;
    int NotThroughTheApi(const char* command);
};
