#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// A rounded rectangle filled with a gradient from its top left corner to its bottom right one (a
// Rectangle's gradient only runs along an axis), with antialiased edges in every scene graph
// backend.
class GradientRect : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY lookChanged)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY lookChanged)

public:
    explicit GradientRect(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor startColor() const { return m_startColor; }
    void setStartColor(const QColor& color);
    QColor endColor() const { return m_endColor; }
    void setEndColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    qreal m_radius = 0;
    QColor m_startColor;
    QColor m_endColor;
};

} // namespace morvane
