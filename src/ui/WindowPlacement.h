#pragma once
// What the desktop program remembers about how its windows were left: size
// and position, the lists' column widths and order, the page shown and the
// history search. It lives in a file of its own beside the settings, so
// moving a window never makes a settings save, never merges with what
// another program saved, and a damaged copy costs no more than a layout.

#include <QSize>
#include <QString>

#include <memory>

class QHeaderView;
class QSettings;
class QWidget;

class ViewState {
public:
    // FileName: an INI file; it need not exist. Empty: nothing is
    // remembered (the windows open at their default places).
    explicit ViewState(const QString& fileName);
    ~ViewState();
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;

    // Puts Window where it was left under Key, or at DefaultSize in the
    // middle of its screen the first time; either way wholly on a screen
    // that is there now (see fitOnScreen).
    void restoreWindow(QWidget* window, const QString& key, QSize defaultSize) const;
    void saveWindow(const QWidget* window, const QString& key);

    // Column widths, order and sort of a list; false when none was kept.
    bool restoreHeader(QHeaderView* header, const QString& key) const;
    void saveHeader(const QHeaderView* header, const QString& key);

    int number(const QString& key, int fallback) const;
    void setNumber(const QString& key, int value);
    QString text(const QString& key) const;
    void setText(const QString& key, const QString& value);

    // Writes what changed; without it the file is written when the object
    // goes.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

// Makes Window no larger than the free area of the screen it is on (the
// primary screen when it is on none) and moves it wholly onto that area.
// A window that would still be larger than the screen (its minimum is) is
// put at the area's top left, so its title bar and first controls show.
void fitOnScreen(QWidget* window);
