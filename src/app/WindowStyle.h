// Small departures from the desktop style for parts of the main window. Drawn through the
// style itself rather than style sheets: a style sheet restyles every widget below the one
// it is set on, which made the window noticeably slower to appear.

#pragma once

#include <QProxyStyle>

namespace grendalux {

// One instance serves every widget given it; what it changes depends on the widget.
class TWindowStyle : public QProxyStyle {
  Q_OBJECT

 public:
  enum class TKind {
    ToolBar,      // no spacing between items, one pixel around them, 5-pixel separators
    BoldTabs,     // a tab bar: the selected tab's caption in bold, every tab wide enough
    CompactTabs,  // a tab bar: narrow padding around the captions
  };

  explicit TWindowStyle(QObject* parent = nullptr);
  // Gives the widget this style, with the given changes.
  void Apply(QWidget* widget, TKind kind);

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;

 private:
  [[nodiscard]] static bool Is(const QWidget* widget, TKind kind);
};

// The desktop's style for the whole program, with one change: the tool bar's overflow arrow is
// fetched when it is first drawn. Fetching it at once, as every tool bar does when it is
// created, loads every image format plugin before the window can appear.
class TApplicationStyle : public QProxyStyle {
  Q_OBJECT

 public:
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace grendalux
