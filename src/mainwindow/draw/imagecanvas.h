#pragma once
// ImageCanvas: a Canvas that keeps its drawing in a QImage at 15 twips per
// pixel. Shapes are drawn without antialiasing, so an exclusive-or drawing
// drawn twice restores the pixels exactly. It also keeps the texts that are on
// the picture now, with their place and font, for tests and scenario dumps: a
// clear drops them all, an opaque fill drops those whose ink it covers, and a
// text drawn again on its own place replaces itself, so a picture drawn over
// again and again keeps one drawing's texts.

#include "mainwindow/draw/canvas.h"
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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
  int widthPixels() const { return m_image.width(); }
  int heightPixels() const { return m_image.height(); }

  // The picture with every drawing so far in it.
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
  double innerWidth() const override { return m_image.width() * kTwipsPerPixel; }
  double innerHeight() const override { return m_image.height() * kTwipsPerPixel; }

 private:
  struct LaidOut {
    QStaticText text;
    QRectF ink;  // pixels, relative to the text's top-left corner
  };
  using LaidOutTexts = QHash<QString, LaidOut>;  // texts drawn before, ready to draw again
  // The texts laid out in `font` by every canvas of the application. Every
  // image has the same resolution, so a text laid out for one canvas is
  // ready for all of them.
  static LaidOutTexts& laidOutTexts(const FontSpec& font);
  // Called as the application goes, before its own fonts do.
  static void dropLaidOutTexts();
  // For each font used (a few at most); canvases draw on the application's
  // thread alone.
  static std::vector<std::pair<FontSpec, std::unique_ptr<LaidOutTexts>>>* s_laidOut;
  struct FontEntry {
    FontSpec fontSpec;
    QFont font;
    QFontMetricsF metrics;
    LaidOutTexts* laidOut;
  };
  QPainter& painter();
  void endPainting();
  void applyPen(bool withBrush, const Rgb* fill);
  // Whole pixels of one colour, r clipped to the image: in Copy mode a fill
  // or a thin solid outline is nothing more, and the painter's own setup
  // for each call would cost more than the pixels (most of a sheet's boxes).
  void writePixels(QRect r, Rgb c);
  FontEntry& currentFont();
  // Drops the texts whose ink lies inside `covered` (pixels).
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
    QRectF ink;              // pixels
    int sameBefore = -1;     // the newest earlier text with the same text, font and place
    bool forgotten = false;  // still listed until the next compaction
  };

  QImage m_image;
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
