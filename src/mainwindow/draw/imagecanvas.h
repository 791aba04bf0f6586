#pragma once
// ImageCanvas: a Canvas that keeps its drawing in a QImage at 15 twips per
// pixel, drawn at a device pixel ratio (a HiDPI screen's 1.5 or 2) in as
// many device pixels, so it stays sharp there; sizes are in pixels of the
// ratio 1 and layouts (text widths and heights) are those of ratio 1 at any
// ratio, so a picture is laid out the same on every screen. Shapes are drawn without antialiasing, so an
// exclusive-or drawing drawn twice restores the pixels exactly. It also keeps the texts that are on the
// picture now, with their place and font, for tests and scenario dumps: a clear drops them all, an opaque
// fill drops those whose ink it covers, and a text drawn again on its own place replaces itself, so a picture
// drawn over again and again keeps one drawing's texts.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mainwindow/draw/canvas.h"

struct DrawnText {
  double x = 0, y = 0;  // twips, top-left corner
  QString font;
  double size = 0;  // points
  bool bold = false, italic = false;
  QString text;
};

class ImageCanvas : public CanvasStateBase {
 public:
  static constexpr double kTwipsPerPixel = 15.0;

  explicit ImageCanvas(int widthPx = 1, int heightPx = 1);
  ~ImageCanvas() override;
  ImageCanvas(const ImageCanvas&) = delete;
  ImageCanvas& operator=(const ImageCanvas&) = delete;

  // New size in pixels; what fits is kept, new area is the back colour.
  void resizePixels(int widthPx, int heightPx);
  int widthPixels() const { return m_widthPx; }
  int heightPixels() const { return m_heightPx; }
  // Device pixels per pixel (1 when not set). What was drawn before a change
  // is kept, scaled; what is drawn after is drawn at the new ratio.
  void setDevicePixelRatio(double ratio);
  double devicePixelRatio() const { return m_ratio; }

  // The picture with every drawing so far in it, at the device pixel ratio.
  const QImage& image();
  const std::vector<DrawnText>& drawnTexts() const;
  // Called when drawing starts after the image was last read, so a widget
  // can schedule a repaint.
  void setChangedCallback(std::function<void()> cb) { m_changed = std::move(cb); }

  void setFont(const FontSpec& f) override;
  void clear() override;
  void line(double x1, double y1, double x2, double y2) override;
  void box(double x1, double y1, double x2, double y2) override;
  void fillBox(double x1, double y1, double x2, double y2, Rgb c) override;
  void circle(double cx, double cy, double r, const Rgb* fill = nullptr) override;
  void pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill = nullptr) override;
  void text(double x, double y, const QString& s) override;
  double textWidth(const QString& s) override;
  double textHeight(const QString& s) override;
  double innerWidth() const override { return m_widthPx * kTwipsPerPixel; }
  double innerHeight() const override { return m_heightPx * kTwipsPerPixel; }

 private:
  struct LaidOut {
    QStaticText text;
    QRectF ink;  // device pixels, relative to the text's top-left corner
  };
  using LaidOutTexts = QHash<QString, LaidOut>;  // texts drawn before, ready to draw again
  // The texts laid out in `font` by every canvas of the application at
  // device pixel ratio `ratio`: a text laid out for one canvas is ready for
  // all of them at that ratio.
  static LaidOutTexts& laidOutTexts(const FontSpec& font, double ratio);
  // Called as the application goes, before its own fonts do.
  static void dropLaidOutTexts();
  // For each font used (a few at most); canvases draw on the application's
  // thread alone.
  struct LaidOutFont {
    FontSpec font;
    double ratio;
    std::unique_ptr<LaidOutTexts> texts;
  };
  static std::vector<LaidOutFont>* s_laidOut;
  struct FontEntry {
    FontSpec fontSpec;
    QFont font;             // at the image's resolution
    QFontMetricsF metrics;  // at ratio 1: the layout
    QFontMetricsF ink;      // at the image's resolution
    LaidOutTexts* laidOut;
  };
  // Twips to device pixels, rounded to the nearest.
  int px(double twips) const { return int(std::floor(twips / m_twipsPerDevicePixel + 0.5)); }
  // The line width in whole device pixels: thin lines stay one pixel wide.
  int devicePenWidth() const {
    return m_ratio == 1 || m_width < 1 ? m_width : std::max(1, int(m_width * m_ratio));
  }
  // The image ready to be drawn on in device pixels (its ratio 1).
  void toDevicePixels();
  QImage blankImage(int widthPx, int heightPx) const;
  QPainter& painter();
  void endPainting();
  void applyPen(bool withBrush, const Rgb* fill);
  // Whole pixels of one colour, r clipped to the image: in Copy mode a fill
  // or a thin solid outline is nothing more, and the painter's own setup
  // for each call would cost more than the pixels (most of a sheet's boxes).
  void writePixels(QRect r, Rgb c);
  FontEntry& currentFont();
  // Drops the texts whose ink lies inside `covered` (device pixels).
  void forgetTextsUnder(const QRectF& covered);
  void forgetText(int i);
  // The newest text still kept of those `newest` leads to (through the ones
  // kept before it with the same text, font and place), or -1; `newest`
  // becomes that one.
  int newestKept(int& newest) const;
  void keepText(DrawnText d, const QRectF& ink) const;
  // The same, with the newest of its text, font and place already found.
  void keepText(DrawnText d, const QRectF& ink, int& newest) const;
  // Drops the forgotten texts from the lists and indexes the rest again.
  void compactTexts() const;
  void compactIfWasteful();
  void forgetAllTexts() const;

  // Equal texts, fonts and places: a text drawn again on its own place.
  struct SamePlace {
    size_t operator()(const DrawnText& d) const;
    bool operator()(const DrawnText& a, const DrawnText& b) const;
  };
  // What is kept beside each text of m_texts.
  struct TextEntry {
    QRectF ink;              // device pixels
    int sameBefore = -1;     // the newest earlier text with the same text, font and place
    bool forgotten = false;  // still listed until the next compaction
  };

  QImage m_image;                     // in device pixels
  int m_widthPx = 1, m_heightPx = 1;  // pixels at ratio 1
  double m_ratio = 1;
  double m_twipsPerDevicePixel = kTwipsPerPixel;
  std::unique_ptr<QPainter> m_painter;
  std::vector<FontEntry> m_fonts;  // a few fonts at most; found by linear search
  int m_fontIndex = -1;
  int m_painterFont = -1;  // font set on the painter, -1 none
  DrawMode m_painterMode = DrawMode::Copy;
  std::optional<Rgb> m_textPen;  // the painter's pen, when set by text() and not changed since
  // The texts in drawing order. A picture of a few thousand texts is filled
  // over box by box, so the texts are found through indexes, and the ones
  // forgotten are only marked until they pile up or the list is read.
  mutable std::vector<DrawnText> m_texts;
  mutable std::vector<TextEntry> m_entries;  // one for each of m_texts
  mutable int m_forgotten = 0;
  // The newest text of each text, font and place.
  mutable std::unordered_map<DrawnText, int, SamePlace, SamePlace> m_newestSame;
  // The texts by the grid cell their ink's top-left corner falls in; a text
  // whose ink lies inside a box has that corner inside the box.
  mutable QHash<quint64, std::vector<int>> m_cells;
  mutable std::vector<int> m_nowhere;  // corner not a finite place: tried against every box
  std::function<void()> m_changed;
};
