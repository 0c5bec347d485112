/*
 * Paints a rounded rectangle with a diagonal gradient. The setters ignore unchanged values and
 * otherwise emit one shared signal, which both updates bindings and, through the constructor's
 * connection, schedules the repaint.
 */
#include "ui/components/gradient_rect.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace morvane {

GradientRect::GradientRect(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GradientRect::lookChanged, this, [this] { update(); });
}

void GradientRect::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit lookChanged();
}

void GradientRect::setStartColor(const QColor& color) {
    if (color == m_startColor)
        return;
    m_startColor = color;
    emit lookChanged();
}

void GradientRect::setEndColor(const QColor& color) {
    if (color == m_endColor)
        return;
    m_endColor = color;
    emit lookChanged();
}

void GradientRect::paint(QPainter* painter) {
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, m_startColor);
    gradient.setColorAt(1, m_endColor);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    // A corner can't be rounder than half the shorter side: a 200 by 40 item with radius 50 gets
    // min(50, 100, 20) = 20, a pill shape.
    const qreal radius = std::min({m_radius, width() / 2, height() / 2});
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), radius, radius);
}

} // namespace morvane
