#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

ViewState::ViewState(const QString& fileName) {
    if (!fileName.isEmpty())
        m_settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

ViewState::~ViewState() = default;

void ViewState::restoreWindow(QWidget* window, const QString& key, QSize defaultSize) const {
    const QByteArray geometry =
        m_settings ? m_settings->value(key + QStringLiteral("/Geometry")).toByteArray()
                   : QByteArray();
    if (geometry.isEmpty() || !window->restoreGeometry(geometry)) {
        window->resize(defaultSize.expandedTo(window->minimumSizeHint()));
        if (const QScreen* screen =
                window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    fitOnScreen(window);
}

void ViewState::saveWindow(const QWidget* window, const QString& key) {
    if (m_settings)
        m_settings->setValue(key + QStringLiteral("/Geometry"), window->saveGeometry());
}

bool ViewState::restoreHeader(QHeaderView* header, const QString& key) const {
    if (!m_settings)
        return false;
    const QByteArray state = m_settings->value(key + QStringLiteral("/Header")).toByteArray();
    return !state.isEmpty() && header->restoreState(state);
}

void ViewState::saveHeader(const QHeaderView* header, const QString& key) {
    if (m_settings)
        m_settings->setValue(key + QStringLiteral("/Header"), header->saveState());
}

int ViewState::number(const QString& key, int fallback) const {
    if (!m_settings)
        return fallback;
    bool ok = false;
    const int value = m_settings->value(key).toInt(&ok);
    return ok ? value : fallback;
}

void ViewState::setNumber(const QString& key, int value) {
    if (m_settings)
        m_settings->setValue(key, value);
}

QString ViewState::text(const QString& key) const {
    return m_settings ? m_settings->value(key).toString() : QString();
}

void ViewState::setText(const QString& key, const QString& value) {
    if (m_settings)
        m_settings->setValue(key, value);
}

void ViewState::sync() {
    if (m_settings)
        m_settings->sync();
}

namespace {
// Borders and a title bar as common window managers draw them at scale 1;
// at a larger scale they take fewer layout units, so this is room to spare.
constexpr QSize kUsualDecoration(8, 32);
} // namespace

void fitOnScreen(QWidget* window) {
    // The screen under the window's middle, as a window manager picks it;
    // a screen that has gone since leaves the window on the primary one.
    const QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame (title bar and borders) takes its share of the area. Before
    // the window manager has framed the window its frame is unknown: room
    // is kept for a usual one, or a window as large as the screen would
    // have its title bar pushed off it.
    QSize decoration = frame.size() - window->size();
    if (decoration.width() <= 0 && decoration.height() <= 0)
        decoration = kUsualDecoration;
    const QSize room = (area.size() - decoration).expandedTo(QSize(1, 1));
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size + decoration;
    QPoint at = window->frameGeometry().topLeft();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    window->move(at);
}
