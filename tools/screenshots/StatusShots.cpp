// Shots of the system status grid: simulated cameras 1, 2 and 12 (12 in alarm) in rows, a few
// columns of widgets the widget factory makes from each camera's own functions, the first camera's
// title selected and one column marked.

#include "Shots.h"

#include "LiveCameras.h"
#include "model/uNSGroups.h"
#include "model/uNSSystem.h"
#include "status/uSystemStatus.h"
#include "widgets/uNSWidgetFactory.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <string>

namespace {

const std::vector<int> Cameras{1, 2, 12};
const std::vector<std::uint16_t> ColumnIds{513, 542, 1058, 2433};
constexpr int TitlesHeight = 45;
constexpr int CamerasWidth = 70;

// The column's title: the menu group's caption and the function's label.
QString ColumnTitle(std::uint16_t id)
{
    const TFunctionGroup* entry = MasterTable()[id];
    if (!entry)
        return QString::number(id);
    return QString::fromStdString(entry->SubCaption.empty() ? entry->Caption : entry->Caption + " " + entry->SubCaption);
}

// Only the current camera is waited for when the selection is made; the rows need every camera's
// functions.
void WaitForFunctions()
{
    const QDeadlineTimer deadline(15000);
    const auto complete = [] {
        for (std::size_t position = 0; position < Cameras.size(); ++position)
            for (std::uint16_t id : ColumnIds)
                if (!SelectedSystemAt(position)->FindFunction(id, DeviceAny))
                    return false;
        return true;
    };
    while (!complete() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void FillColumn(TSystemStatus& grid, std::uint16_t id)
{
    const std::string key = std::to_string(id);
    TColumn* column = grid.AddColumn(key, ColumnTitle(id));
    for (int position = 0; position < int(Cameras.size()); ++position) {
        const std::string cellKey = key + "_" + std::to_string(position);
        TGroup* cell = grid.AddCell(cellKey, position, column);
        if (TNSWidget* widget = CreateWidget(std::size_t(position), id, cell)) {
            widget->SetAlignment(Qt::AlignCenter);
            grid.AddWidget(cellKey, widget);
        }
    }
    column->SetWidth(92);
}

QWidget* SystemStatusShot()
{
    LiveCameras().SelectOnly(Cameras);
    WaitForFunctions();
    auto* page = new TFlatPanel;
    page->SetColor(QColor(193, 198, 200));
    page->resize(640, TitlesHeight + int(Cameras.size()) * TGroup::RowHeight + 10);
    auto* titles = new TFunctionsTitles(page);
    titles->setGeometry(CamerasWidth, 0, 640 - CamerasWidth, TitlesHeight);
    auto* cameras = new TCamerasTitles(page);
    cameras->setGeometry(0, TitlesHeight, CamerasWidth, page->height() - TitlesHeight);
    auto* grid = new TSystemStatus(page);
    grid->setGeometry(CamerasWidth, TitlesHeight, 640 - CamerasWidth, page->height() - TitlesHeight);
    grid->SetFunctionsTitles(titles);
    grid->SetCamerasTitles(cameras);
    for (int position = 0; position < int(Cameras.size()); ++position)
        cameras->AddCamera(position);
    cameras->SelectItem(0);
    for (std::uint16_t id : ColumnIds)
        FillColumn(*grid, id);
    grid->Layout();
    grid->SetDiagnose(true);
    grid->FindColumn(std::to_string(ColumnIds[1]))->SetMarked(true);
    return page;
}

} // namespace

std::vector<TShot> StatusShots() { return {{"systemstatus", SystemStatusShot}}; }
