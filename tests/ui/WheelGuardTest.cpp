// The mouse wheel over a form: a combo box, spin box, time edit or slider
// takes it only with the focus; otherwise the page under it scrolls.

#include "ui/WheelGuard.h"
#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"

#include "UiTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace qxtest::ui;

namespace {

// One notch of the wheel turned towards the user over Control's middle, as
// the window system delivers it (QApplication passes an ignored turn on to
// the parents).
void turnWheel(QWidget* control) {
    // The event carries the same point twice, in the control's own coordinates and in global ones.
    const QPoint local = control->rect().center();
    QWheelEvent turn(QPointF(local), QPointF(control->mapToGlobal(local)), QPoint(),
                     QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // sendEvent returns only after the turn has been handled, so callers can read values and
    // scroll positions straight away.
    QApplication::sendEvent(control, &turn);
}

// The value is given as text so that one test body can compare every kind of control. It casts
// without a check, so make and value of one case must agree on the widget's type.
struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget* page)> make;
    std::function<QString(QWidget*)> value;
};

class WheelOverControl : public ::testing::TestWithParam<ControlCase> {};

} // namespace

TEST_P(WheelOverControl, ChangesTheValueOnlyWithFocusElseScrollsThePage) {
    const ControlCase& c = GetParam();
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* other = new QLineEdit(page);
    column->addWidget(other);
    QWidget* control = c.make(page);
    column->addWidget(control);
    // Far taller than the 200 pixel area, so the page has room to scroll.
    column->addSpacing(2000);
    area.setWidget(page);
    area.resize(300, 200);
    WheelGuard::install(&area);
    area.show();
    QApplication::setActiveWindow(&area);
    // Keyboard focus takes effect only in the active window, so both halves of the test depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));

    // Puts the focus elsewhere explicitly, so that the control cannot hold it by chance during the
    // first turn.
    other->setFocus(Qt::TabFocusReason);
    const QString before = c.value(control);
    turnWheel(control);
    EXPECT_EQ(c.value(control), before);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    // Combo and spin boxes come from Qt with WheelFocus, under which the turn itself would give
    // them the focus. StrongFocus still lets Tab and a click do so.
    EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);

    // Back to the top, so that any scrolling by the second turn shows as a value other than 0.
    area.verticalScrollBar()->setValue(0);
    control->setFocus(Qt::TabFocusReason);
    turnWheel(control);
    EXPECT_NE(c.value(control), before);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

// Each control must start where a turn towards the user can still change it: the combo boxes at
// their first entry, the numbers at 50, the time at 12:30. At the end of its range a control would
// stay put and fail the focused half.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WheelOverControl,
    ::testing::Values(
        ControlCase{"ComboBox",
                    [](QWidget* page) {
                        auto* box = new QComboBox(page);
                        box->addItems({"one", "two", "three"});
                        return box;
                    },
                    [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        ControlCase{"EditableComboBox",
                    [](QWidget* page) {
                        auto* box = new QComboBox(page);
                        box->setEditable(true);
                        box->addItems({"%d.%d", "?%d.?%d"});
                        return box;
                    },
                    [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
        ControlCase{"SpinBox",
                    [](QWidget* page) {
                        auto* box = new QSpinBox(page);
                        box->setValue(50);
                        return box;
                    },
                    [](QWidget* w) { return QString::number(static_cast<QSpinBox*>(w)->value()); }},
        ControlCase{"TimeEdit", [](QWidget* page) { return new QTimeEdit(QTime(12, 30), page); },
                    [](QWidget* w) { return static_cast<QTimeEdit*>(w)->time().toString(); }},
        ControlCase{"Slider",
                    [](QWidget* page) {
                        auto* slider = new QSlider(Qt::Horizontal, page);
                        slider->setRange(0, 100);
                        slider->setValue(50);
                        return slider;
                    },
                    [](QWidget* w) { return QString::number(static_cast<QSlider*>(w)->value()); }}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(WheelGuard, TheEditorsVersionFormatScrollsPastUntilFocused) {
    PatternDialog select;
    ProjectDialog edit(&select);
    Project project;
    project.setProjectName(QStringLiteral("P"));
    project.setVerFormat(QStringLiteral("%d.%d.%d.%d"));
    QString unfocused, focused;
    // The -1 values fail the checks at the end if the dialog's body never runs.
    int scrolled = -1, scrolledWithFocus = -1;
    // Must be set up before editProject, which does not return until the dialog closes. The
    // captured locals outlive the body, because it runs inside that call.
    whenModal([&](QWidget* w) {
        // Small enough that the fields scroll.
        w->resize(500, 300);
        // Lets the layout take in the new size, so that the scroll bar's range is right before it
        // is used.
        QApplication::processEvents();
        auto* area = find<QScrollArea>(w, "EditorScrollArea");
        auto* combo = find<QComboBox>(w, "VerFormatComboBox");
        area->ensureWidgetVisible(combo);
        // Stepping back 20 pixels leaves room to scroll down even if the combo box was brought
        // into view at the very end of the range.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - 20);
        const int start = area->verticalScrollBar()->value();
        find<QLineEdit>(w, "ProjectNameEdit")->setFocus();
        // Several turns, because a combo box that ignored the first but took the focus from it
        // would change on the next.
        for (int i = 0; i < 3; ++i)
            turnWheel(combo);
        unfocused = combo->currentText();
        scrolled = area->verticalScrollBar()->value() - start;
        // The turns above may have moved the combo box out of view, so it is brought back and a
        // new starting position is read before the focused turn.
        area->ensureWidgetVisible(combo);
        const int again = area->verticalScrollBar()->value();
        combo->setFocus(Qt::TabFocusReason);
        turnWheel(combo);
        focused = combo->currentText();
        scrolledWithFocus = area->verticalScrollBar()->value() - again;
        // Closes the dialog and lets editProject return, so everything to be checked has to be
        // copied out before this.
        QTest::mouseClick(find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
    edit.editProject(project, QString(), false);
    EXPECT_EQ(unfocused, QStringLiteral("%d.%d.%d.%d"));
    EXPECT_GT(scrolled, 0);
    // One notch moves exactly one entry down the list, so the expected text is that of the entry
    // after the project's format.
    EXPECT_EQ(focused, QStringLiteral("%d?.%d?.%d?.%d"));
    EXPECT_EQ(scrolledWithFocus, 0);
}
