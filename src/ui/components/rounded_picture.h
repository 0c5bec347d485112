#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// A picture of the application's resources (SVG or bitmap) that fills the item, cropped to keep
// its proportions, with rounded corners whose edges are antialiased. It is painted, not masked by
// a shader, so every scene graph backend draws it alike (the software one included).
class RoundedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A "qrc:/" address, or a ":/" path.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit RoundedPicture(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

    // The picture at `source`, drawn to cover `pixels` (cropped in the middle); null when it
    // cannot be read.
    static QImage render(const QUrl& source, QSize pixels);

signals:
    void sourceChanged();
    void radiusChanged();

private:
    QUrl m_source;
    qreal m_radius = 0;
    QImage m_image; // drawn for the size and scale below
    QSize m_imagePixels;
};

} // namespace morvane
