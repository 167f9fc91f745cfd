#pragma once
// FieldMarker: shows which field of a form a check refused, and why, until
// the field is changed or the form checks again.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;

class FieldMarker : public QObject {
    Q_OBJECT
public:
    explicit FieldMarker(QObject* parent = nullptr);
    ~FieldMarker() override;

    // Frames Field in the palette's highlight colour and gives Reason as its
    // tool tip and accessible description, so that it is seen, hovered and
    // read out alike; what the field held before is kept for unmark.
    void mark(QWidget* field, const QString& reason);
    void unmark(QWidget* field);
    void clear();

    bool isMarked(const QWidget* field) const;

private:
    struct Mark {
        QPointer<QWidget> field;
        QPointer<QWidget> frame;
        QString toolTip;
        QString description;
    };
    void remove(Mark& mark);

    std::vector<Mark> m_marks;
};
