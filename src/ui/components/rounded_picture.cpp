/*
 * Draws a resource picture into an image of the item's size in device pixels, then paints that
 * image as the fill of a rounded rectangle. The image is kept between paints and made again only
 * when the source or the pixel size changes; a new radius just repaints with the same image.
 */
#include "ui/components/rounded_picture.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace morvane {

namespace {

QString resourcePath(const QUrl& source) {
    // Qt's file classes take resource paths with a leading colon, not the URL form: `qrc:/a/b.svg`
    // becomes `:/a/b.svg`.
    if (source.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + source.path();
    return source.toString();
}

} // namespace

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RoundedPicture::setSource(const QUrl& source) {
    if (source == m_source)
        return;
    m_source = source;
    m_image = {};
    // An empty size never equals the non-empty one `paint()` compares it with, so the next paint
    // renders the new source.
    m_imagePixels = {};
    emit sourceChanged();
    update();
}

void RoundedPicture::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

QImage RoundedPicture::render(const QUrl& source, QSize pixels) {
    if (source.isEmpty() || pixels.isEmpty())
        return {};
    const QString path = resourcePath(source);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // Cover the size, keeping the proportions: the overflow is cut evenly on both sides.
    const auto centred = [pixels](QSizeF natural) {
        // A 100 by 50 picture covering 40 by 40 pixels is scaled to 80 by 40 and placed at x =
        // -20, losing 20 pixels on each side.
        const QSizeF covered = natural.scaled(QSizeF(pixels), Qt::KeepAspectRatioByExpanding);
        return QRectF(QPointF((pixels.width() - covered.width()) / 2, (pixels.height() - covered.height()) / 2),
                      covered);
    };
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(path);
        if (!svg.isValid())
            return {};
        QPainter painter(&out);
        svg.render(&painter, centred(svg.viewBoxF().size()));
        painter.end();
        return out;
    }
    const QImage image = QImageReader(path).read();
    if (image.isNull())
        return {};
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centred(QSizeF(image.size())), image);
    painter.end();
    return out;
}

void RoundedPicture::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // The size is recorded even when rendering fails, so an unreadable picture isn't read again on
    // every paint.
    if (pixels != m_imagePixels) {
        m_image = render(m_source, pixels);
        m_imagePixels = pixels;
    }
    if (m_image.isNull())
        return;
    // The picture as the brush of an antialiased rounded rectangle: clean edges, where a clip
    // path would leave them jagged.
    QBrush brush(m_image);
    // The image is in device pixels but the painter works in item units: at ratio 2, a 100-unit
    // item has a 200-pixel image, which the brush shrinks by half.
    brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    const qreal radius = std::min({m_radius, width() / 2, height() / 2});
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), radius, radius);
}

} // namespace morvane
