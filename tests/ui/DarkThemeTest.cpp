// The lists under a dark theme: every colour comes from the palette, so an
// unchecked box stands out from its row as well as under a light one.

#include "MainWindowSupport.h"

#include <QImage>
#include <QPalette>

using namespace qxtest::window;

namespace {

QPalette darkPalette(QPalette p) {
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe0, 0xe0, 0xe0);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(g, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(g, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        p.setColor(g, QPalette::Dark, QColor(0x10, 0x10, 0x10));
        p.setColor(g, QPalette::Shadow, Qt::black);
    }
    return p;
}

// The largest difference in lightness between the unchecked box of Row and
// the row's own background, beside the text's end.
int boxContrast(CheckListView* view, int row) {
    const QImage shot = view->viewport()->grab().toImage();
    const QRect box = cellPart(view, row, QStyle::SE_ItemViewItemCheckIndicator);
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    const int background = QColor(shot.pixel(cell.right() - 2, cell.center().y())).lightness();
    int most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            most = std::max(most, std::abs(QColor(shot.pixel(x, y)).lightness() - background));
    return most;
}

} // namespace

TEST(DarkTheme, UncheckedBoxesStandOutFromTheirRows) {
    Env e;
    e.writeIni(projectRecords({{"A", "", false}, {"B", "", true}}));
    Windows w(e);
    ASSERT_TRUE(w.show());
    auto* list = find<CheckListView>(&w.main, "ProjectsListView");
    // Row 0 is current; row 1 is checked. Row 0 loses the selection look
    // so its background is the base colour.
    list->clearSelection();
    const int light = boxContrast(list, 0);
    w.main.setPalette(darkPalette(w.main.palette()));
    QApplication::processEvents();
    const int dark = boxContrast(list, 0);
    EXPECT_GE(light, 60);
    EXPECT_GE(dark, 60);
    EXPECT_LT(QColor(list->viewport()->grab().toImage().pixel(list->viewport()->width() - 3, 3))
                  .lightness(),
              60)
        << "the list follows the dark palette";
}
