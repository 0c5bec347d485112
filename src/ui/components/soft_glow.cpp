/*
 * Paints a soft, coloured glow around a rounded shape. `render()` draws the shape as an alpha
 * mask, blurs it and tints the result; `paint()` keeps finished images in a cache shared by all
 * glow items, because the blur visits every pixel several times. The setters bring values into
 * range and signal real changes, which schedules a repaint. The glow stays inside the item's
 * bounds, so the item must be larger than the shape it surrounds.
 */
#include "ui/components/soft_glow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {

namespace {

// One pass of a box blur over an alpha channel, along its rows or its columns.
void boxBlur(std::vector<float>& alpha, int width, int height, int radius, bool rows) {
    if (radius < 1)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const auto at = [&](int line, int i) -> float& {
        return rows ? alpha[size_t(line) * width + i] : alpha[size_t(i) * width + line];
    };
    // Results are written back in place, so each line is copied first; otherwise the window would
    // add up values that are already blurred.
    std::vector<float> source(size_t(length), 0.0F);
    const float scale = 1.0F / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = at(line, i);
        // The window's sum for the first pixel. Positions outside the line count as zero while the
        // divisor stays the same, so alpha fades towards the borders.
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? source[size_t(i)] : 0.0F;
        // The window slides by one subtraction and one addition per pixel, whatever the radius.
        // With radius 1, pixel 0 holds (s0 + s1) / 3; then s2 enters and nothing leaves, giving
        // pixel 1 (s0 + s1 + s2) / 3.
        for (int i = 0; i < length; ++i) {
            at(line, i) = sum * scale;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= source[size_t(leaving)];
            if (entering < length)
                sum += source[size_t(entering)];
        }
    }
}

} // namespace

SoftGlow::SoftGlow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SoftGlow::lookChanged, this, [this] { update(); });
}

// Setters pass values already brought into range, so setting the spread to 1.5 and then to 2
// stores 1 both times and signals at most once.
template<typename T> void SoftGlow::assign(T& field, const T& value) {
    if (field == value)
        return;
    field = value;
    emit lookChanged();
}

void SoftGlow::setColor(const QColor& color) {
    assign(m_color, color);
}
void SoftGlow::setGlowRadius(qreal radius) {
    assign(m_glowRadius, std::max<qreal>(0, radius));
}
void SoftGlow::setCornerRadius(qreal radius) {
    assign(m_cornerRadius, std::max<qreal>(0, radius));
}
void SoftGlow::setSpread(qreal spread) {
    assign(m_spread, std::clamp<qreal>(spread, 0, 1));
}

QImage SoftGlow::render(QSize size, qreal glowRadius, qreal cornerRadius, qreal spread, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    // The shape, grown by the part of the reach that stays solid; the rest is the fade, made by
    // three box blurs (close to a Gaussian whose width is the fade's).
    const qreal solid = glowRadius * spread;
    // A reach of 20 with spread 0.25 gives 5 solid and 15 fading pixels: the shape is inset by 15
    // on every side, leaving that margin for the blur. With spread 1 there is no fade, the box
    // radius is 0 and the blur returns at once.
    const qreal fade = glowRadius - solid;
    const QRectF shape = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(fade, fade, -fade, -fade);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal radius = std::min({cornerRadius + solid, shape.width() / 2, shape.height() / 2});
        painter.drawRoundedRect(shape, radius, radius);
    }
    const int width = size.width();
    const int height = size.height();
    std::vector<float> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = line[x] / 255.0F;
    }
    const int box = int(std::lround(fade / 2));
    for (int pass = 0; pass < 3; ++pass) {
        // A pass over the rows followed by one over the columns equals a square box blur, at far
        // less work per pixel.
        boxBlur(alpha, width, height, box, true);
        boxBlur(alpha, width, height, box, false);
    }
    const QRgb rgb = color.rgb();
    const float opacity = float(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = std::clamp(int(std::lround(alpha[size_t(y) * width + x] * opacity * 255)), 0, 255);
            // The image format holds premultiplied colours, so the channels must be scaled by the
            // alpha before they are stored.
            line[x] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), a));
        }
    }
    return image;
}

void SoftGlow::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    static QCache<QString, QImage> cache(32 * 1024 * 1024 / 1024); // in KiB
    // Lengths enter the key in device pixels, so a change of screen scale leads to a new image.
    // The colour is written with its alpha, as opacity is part of the rendered result.
    const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(m_glowRadius * ratio)
                            .arg(m_cornerRadius * ratio)
                            .arg(m_spread)
                            .arg(m_color.name(QColor::HexArgb));
    const QImage* image = cache.object(key);
    if (!image) {
        auto* made = new QImage(render(pixels, m_glowRadius * ratio, m_cornerRadius * ratio, m_spread, m_color));
        // The cost is in KiB, like the cache's limit: 400 by 400 pixels take 640000 bytes and cost
        // 625. Tiny images count as 1, so they still weigh on the limit.
        const int cost = std::max(1, int(made->sizeInBytes() / 1024));
        cache.insert(key, made, cost);
        // The cache owns the image after the insert and deletes it at once if it costs more than
        // the whole limit, so `made` must not be used from here on.
        image = cache.object(key);
        if (!image)
            return;
    }
    painter->drawImage(QRectF(0, 0, width(), height()), *image);
}

} // namespace morvane
