// Opening the main menu: measuring and painting every item of the drawn main
// menu once, against a plain QMenu with the same items laid out again and
// painted in the same run.

#include "menu/DrawListPainter.h"
#include "menu/MenuFontMeasurer.h"
#include "menu/MenuLook.h"
#include "menu/OwnerDrawMenu.h"
#include "res/ResourceIds.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <benchmark/benchmark.h>
#include "support/MedianReporter.h"

#include <memory>

namespace {

// The menu is built on the measurer, so the measurer must be declared first. Both benchmarks paint
// into the shared 400×400 image.
struct Fixture {
    MenuFontMeasurer measurer;
    OwnerDrawMenu menu{measurer};
    std::unique_ptr<QMenu> plain;
    QImage image{400, 400, QImage::Format_RGB32};
};

Fixture* g_pFixture = nullptr;

// The same items as a plain menu, submenus included.
std::unique_ptr<QMenu> PlainMenuLike(const OwnerDrawMenu& drawn)
{
    // Submenus are copied one level deep, each child item becoming an action. An item with empty
    // text becomes a separator.
    auto menu = std::make_unique<QMenu>();
    for (std::size_t position = 0; position < drawn.Items().size(); ++position) {
        const OwnerDrawItem& record = *drawn.Items()[position];
        const QString text = QString::fromStdU16String(record.m_strText);
        if (const OwnerDrawMenu* sub = drawn.GetSubMenu(static_cast<int>(position))) {
            QMenu* child = menu->addMenu(text);
            for (const auto& item : sub->Items())
                child->addAction(QString::fromStdU16String(item->m_strText));
        } else if (record.m_strText.empty()) {
            menu->addSeparator();
        } else {
            menu->addAction(text);
        }
    }
    return menu;
}

void DrawnMainMenu(benchmark::State& state)
{
    // Submenu 0 of the loaded menu is drawn, the same one main copies into the plain menu.
    OwnerDrawMenu& main = *g_pFixture->menu.GetSubMenu(0);
    const QFont font = g_pFixture->measurer.Font();
    for (auto _ : state) {
        // Syncing is part of the timed work on every iteration.
        main.SyncWithMenu();
        QPainter painter(&g_pFixture->image);
        // Items are stacked at width 200; measured heights of 20, 8 and 20 give tops of 0, 20 and
        // 28.
        int top = 0;
        for (const auto& record : main.Items()) {
            const ItemSize size = main.MeasureItem(record.get());
            const MenuRect rect{0, top, 200, top + size.height};
            PaintDrawList(painter, main.DrawItem({rect, 0, record.get(), false, false}), rect, font);
            top += size.height;
        }
    }
}

void PlainQMenu(benchmark::State& state)
{
    QMenu& menu = *g_pFixture->plain;
    // Setting the first action's text back to its own value forces a fresh layout without changing
    // the menu.
    QAction* first = menu.actions().front();
    const QString text = first->text();
    for (auto _ : state) {
        // A changed action makes the menu lay its items out again.
        first->setText(text);
        // The whole menu is painted into the shared image.
        menu.render(&g_pFixture->image);
    }
}

BENCHMARK(DrawnMainMenu)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainQMenu)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture fixture;
    g_pFixture = &fixture;
    // The flat style is chosen before loading, so the drawn menu measures and paints with it.
    MenuLook::Settings().otherStyle = MenuDrawStyle::Flat;
    // If the menu cannot be loaded, the program ends with status 1 before any benchmark runs.
    if (!fixture.menu.LoadMenu(IDR_MENU))
        return 1;
    fixture.plain = PlainMenuLike(*fixture.menu.GetSubMenu(0));
    // The plain menu is sized once up front, so the first timed render does not pay for it alone.
    fixture.plain->adjustSize();

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("DrawnMainMenu", "PlainQMenu", "drawn main menu / plain QMenu, measure and paint (goal <= 2x)");
    benchmark::Shutdown();
    // The plain menu is dropped while the QApplication still exists.
    fixture.plain.reset();
    return 0;
}
