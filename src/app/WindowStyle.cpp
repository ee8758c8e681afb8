/*
 * Adjusts a few measurements and drawing steps of the desktop style and passes the rest to the
 * base style. Apply marks a widget with its kind in a dynamic property, and the overridden style
 * calls read that mark through Is, which lets one style object treat its widgets differently.
 * Separately, the application style hands out the tool bar extension icons through an engine that
 * fetches the real picture on first use.
 */
#include "app/WindowStyle.h"

#include <QFontMetrics>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionTab>
#include <QVariant>
#include <QWidget>

namespace grendalux {

namespace {

QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

// An icon that asks the style for its pictures only when one is needed.
class TDeferredIconEngine : public QIconEngine {
 public:
  TDeferredIconEngine(const QStyle* style, QStyle::StandardPixmap icon)
      : FStyle(style), FIcon(icon) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Real().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Real().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Real().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Real().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Real().availableSizes(mode, state);
  }
  [[nodiscard]] bool isNull() override { return Real().isNull(); }
  // The copy carries the style and the icon id, not the loaded picture, and fetches its own when
  // needed.
  [[nodiscard]] QIconEngine* clone() const override {
    return new TDeferredIconEngine(FStyle, FIcon);
  }
  [[nodiscard]] QString key() const override { return QStringLiteral("grendalux-deferred"); }

 private:
  const QIcon& Real() {
    if (!FLoaded) {
      // Set before the fetch, so there is one attempt even if it yields an empty icon.
      FLoaded = true;
      // A style replaced meanwhile leaves the icon empty rather than dangling.
      if (FStyle) FReal = FStyle->standardIcon(FIcon);
    }
    return FReal;
  }

  // QPointer becomes null when the style is destroyed, which Real checks before using it.
  QPointer<const QStyle> FStyle;
  QStyle::StandardPixmap FIcon;
  bool FLoaded = false;
  QIcon FReal;
};

}  // namespace

constexpr const char* kKindProperty = "grendaluxLook";

TWindowStyle::TWindowStyle(QObject* parent) {
  // Based on a fresh instance of the desktop's style, so the look is kept.
  setParent(parent);
}

void TWindowStyle::Apply(QWidget* widget, TKind kind) {
  // The mark goes on first, because setStyle can make the widget query the style at once. setStyle
  // takes no ownership, so this object must outlive the widget's use of it.
  widget->setProperty(kKindProperty, static_cast<int>(kind));
  widget->setStyle(this);
}

bool TWindowStyle::Is(const QWidget* widget, TKind kind) {
  if (!widget) return false;
  const QVariant v = widget->property(kKindProperty);
  // An unmarked widget gives an invalid QVariant whose toInt() is 0, the value of TKind::ToolBar;
  // without isValid() it would pass for a tool bar.
  return v.isValid() && v.toInt() == static_cast<int>(kind);
}

QIcon TApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const {
  if ((icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) &&
      baseStyle()) {
    // The engine gets the base style, not this one: asking this object again would return another
    // deferred icon, without end. The option and widget are not kept for the later fetch.
    return QIcon(new TDeferredIconEngine(baseStyle(), icon));
  }
  return QProxyStyle::standardIcon(icon, option, widget);
}

int TWindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
  if (Is(widget, TKind::ToolBar)) {
    if (metric == PM_ToolBarItemSpacing || metric == PM_ToolBarFrameWidth) return 0;
    if (metric == PM_ToolBarItemMargin) return 1;
    if (metric == PM_ToolBarSeparatorExtent) return 5;
  } else if (Is(widget, TKind::BoldTabs)) {
    // Narrower than the usual padding, so more of the graph tabs fit the window.
    if (metric == PM_TabBarTabHSpace) return 12;
  } else if (Is(widget, TKind::CompactTabs)) {
    if (metric == PM_TabBarTabHSpace) return 10;
    if (metric == PM_TabBarTabVSpace) return 6;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize TWindowStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                     const QSize& size, const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type == CT_TabBarTab && Is(widget, TKind::BoldTabs)) {
    if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
      // Room for the caption in bold, whether or not this tab is the selected one, so the
      // tabs keep their places when the selection moves.
      const QFont normal = widget ? widget->font() : QFont();
      // If the caption is 48 pixels wide in bold and 44 in the normal font, the tab grows by 4. A
      // bold font that is no wider leaves the size alone.
      const int extra = QFontMetrics(Bold(normal)).horizontalAdvance(tab->text) -
                        QFontMetrics(normal).horizontalAdvance(tab->text);
      if (extra > 0) result.rwidth() += extra;
    }
  }
  return result;
}

void TWindowStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  if (element == CE_TabBarTabLabel && (option->state & State_Selected) &&
      Is(widget, TKind::BoldTabs)) {
    // Save and restore keep the bold font from carrying over to whatever is drawn next with the
    // same painter.
    painter->save();
    painter->setFont(Bold(painter->font()));
    QProxyStyle::drawControl(element, option, painter, widget);
    painter->restore();
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace grendalux
