#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// A soft glow or shadow around a rounded rectangle: the shape lies `glowRadius` inside the item's
// edges and fades out towards them. It is a picture, not a shader, so every scene graph backend
// draws it alike (the software one included). Pictures of one size and look are made once and
// shared, so a list of equal cards blurs one.
class SoftGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    // How far the glow reaches beyond the shape.
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY lookChanged)
    // The shape's own corner radius.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    // 0 to 1: how much of the glow's reach stays at full strength before it fades.
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY lookChanged)

public:
    explicit SoftGlow(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal glowRadius() const { return m_glowRadius; }
    void setGlowRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);

    void paint(QPainter* painter) override;

    // The whole picture of the glow, `size` pixels, with the reach and the radius in pixels.
    static QImage render(QSize size, qreal glowRadius, qreal cornerRadius, qreal spread, const QColor& color);

signals:
    void lookChanged();

private:
    template<typename T> void assign(T& field, const T& value);

    QColor m_color = Qt::white;
    qreal m_glowRadius = 0;
    qreal m_cornerRadius = 0;
    qreal m_spread = 0;
};

} // namespace morvane
