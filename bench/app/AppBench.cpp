// The cost of one full frame paint of the main window at 1280 x 800 (title
// bar, caption buttons and the four borders from the default skin), as a
// ratio to a single fill of the same area in the same run. The frame is
// painted on every hit test over the window, so it has to stay cheap.

#include "app/CMainDlg.h"
#include "skin/SkinFrame.h"
#include "skin/SkinImages.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include "support/MedianReporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

CMainDlg* g_pMainWnd = nullptr;

// The window's backing store is an RGB32 image of the window's size.
QImage& Surface()
{
    static QImage surface(kWidth, kHeight, QImage::Format_RGB32);
    return surface;
}

void FillArea(benchmark::State& state)
{
    QImage& surface = Surface();
    const QColor colour(235, 235, 235);
    for (auto _ : state) {
        QPainter painter(&surface);
        painter.fillRect(QRect(0, 0, kWidth, kHeight), colour);
        painter.end();
        benchmark::DoNotOptimize(surface.constBits());
    }
}

void PaintMainFrame(benchmark::State& state)
{
    QImage& surface = Surface();
    for (auto _ : state) {
        QPainter painter(&surface);
        g_pMainWnd->Frame().PaintFrame(painter);
        painter.end();
        benchmark::DoNotOptimize(surface.constBits());
    }
}

BENCHMARK(FillArea)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(PaintMainFrame)->Repetitions(15)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto mainWnd = std::make_unique<CMainDlg>();
    mainWnd->SetFrameImages(LoadFrameImages(QStringLiteral(OSTREL_SKIN_DIR)));
    mainWnd->resize(kWidth, kHeight);
    g_pMainWnd = mainWnd.get();

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("PaintMainFrame", "FillArea", "full frame paint of the 1280 x 800 main window / one fill");
    benchmark::Shutdown();
    return 0;
}
