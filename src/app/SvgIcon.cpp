/*
 * Draws icons from SVG resources through an icon engine that renders at the pixel size asked for.
 * Painting and pixmap requests both end in scaledPixmap, which fills a cache held by each engine
 * from a renderer created at the first real need. Building an icon therefore only stores the
 * resource path.
 */
#include "app/SvgIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>

namespace grendalux {
namespace {

class TSvgIconEngine : public QIconEngine {
 public:
  explicit TSvgIconEngine(QString resource) : FResource(std::move(resource)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // A 16x16 request at a scale of 1.5 is drawn as 24x24 device pixels. An empty size returns a
    // null pixmap before a painter is opened on it.
    const QSize pixels = size * scale;
    if (pixels.isEmpty()) return {};
    const QString key = QStringLiteral("%1x%2/%3")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(static_cast<int>(mode));
    if (const auto it = FCache.constFind(key); it != FCache.constEnd()) return *it;

    QPixmap pm(pixels);
    pm.fill(Qt::transparent);
    // A resource that fails to load leaves the pixmap transparent, and that blank result is cached
    // like a drawn one.
    if (!FRenderer) FRenderer = std::make_unique<QSvgRenderer>(FResource);
    if (FRenderer->isValid()) {
      QPainter p(&pm);
      FRenderer->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    if (mode != QIcon::Normal && qApp) {
      // Disabled and selected looks as the style makes them for any icon.
      QStyleOption option;
      option.palette = QApplication::palette();
      pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
    }
    pm.setDevicePixelRatio(scale);
    Q_UNUSED(state);
    FCache.insert(key, pm);
    return pm;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

  // The copy starts without renderer or cache and loads the resource again when it is first drawn.
  QIconEngine* clone() const override { return new TSvgIconEngine(FResource); }

  QString key() const override { return QStringLiteral("grendalux-svg"); }

 private:
  QString FResource;
  std::unique_ptr<QSvgRenderer> FRenderer;
  QHash<QString, QPixmap> FCache;
};

}  // namespace

QIcon SvgIcon(const QString& resource) { return QIcon(new TSvgIconEngine(resource)); }

}  // namespace grendalux
