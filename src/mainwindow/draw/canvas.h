#pragma once
// Canvas: the drawing surface that the scan sheet, the graphs and the printed
// pages draw on. Coordinates are twips with the origin at the top-left corner
// and y growing downward. The surface keeps a drawing state (colours, line
// style and width, font, drawing mode) that stays until it is changed, so a
// routine can leave a colour or a font in force for the next one.

#include <QString>
#include <cstdint>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr Rgb() = default;
  constexpr Rgb(int red, int green, int blue) : r(uint8_t(red)), g(uint8_t(green)), b(uint8_t(blue)) {}
  constexpr bool operator==(const Rgb&) const = default;
};

namespace colors {
constexpr Rgb Black{0, 0, 0};
constexpr Rgb White{255, 255, 255};
constexpr Rgb Cyan{0, 255, 255};
constexpr Rgb LightGrey{192, 192, 192};
constexpr Rgb Purple{128, 0, 128};
constexpr Rgb Red{255, 0, 0};
constexpr Rgb Blue{0, 0, 255};
}  // namespace colors

enum class LineStyle { Solid, Dotted };
enum class DrawMode { Copy, Xor };  // Xor: drawing the same thing twice restores the picture

struct FontSpec {
  QString name = QStringLiteral("MS Sans Serif");
  double size = 8.0;  // points
  bool bold = false;
  bool italic = false;
  bool operator==(const FontSpec&) const = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Drawing state.
  virtual void setForeColor(Rgb c) = 0;  // lines, outlines and text
  virtual Rgb foreColor() const = 0;
  virtual void setBackColor(Rgb c) = 0;  // what clear() paints
  virtual Rgb backColor() const = 0;
  virtual void setLineStyle(LineStyle s) = 0;
  virtual LineStyle lineStyle() const = 0;
  virtual void setLineWidth(int pixels) = 0;  // in device pixels, 1 the thinnest
  virtual int lineWidth() const = 0;
  virtual void setDrawMode(DrawMode m) = 0;
  virtual DrawMode drawMode() const = 0;
  virtual void setFont(const FontSpec& f) = 0;
  virtual const FontSpec& font() const = 0;

  // Paints the whole surface in the back colour.
  virtual void clear() = 0;

  // A line from (x1, y1) to (x2, y2) in the fore colour, style and width.
  virtual void line(double x1, double y1, double x2, double y2) = 0;
  // The outline of the rectangle with corners (x1, y1) and (x2, y2), in the fore colour.
  virtual void box(double x1, double y1, double x2, double y2) = 0;
  // The rectangle with corners (x1, y1) and (x2, y2), edges included, filled with c.
  virtual void fillBox(double x1, double y1, double x2, double y2, Rgb c) = 0;
  // A circle outlined in the fore colour; filled with *fill when given.
  virtual void circle(double cx, double cy, double r, const Rgb* fill = nullptr) = 0;
  // A sector from angle a1 to a2 (radians, counter-clockwise on the page from
  // the direction of increasing x), closed by its two radii, outlined in the
  // fore colour and filled with *fill when given. a2 below a1 wraps a full turn.
  virtual void pie(double cx, double cy, double r, double a1, double a2, const Rgb* fill = nullptr) = 0;
  // Text with its top-left corner at (x, y), in the font and fore colour,
  // over what lies beneath.
  virtual void text(double x, double y, const QString& s) = 0;

  // Size of a text in the current font, in twips.
  virtual double textWidth(const QString& s) = 0;
  virtual double textHeight(const QString& s) = 0;

  // Size of the drawing area in twips.
  virtual double innerWidth() const = 0;
  virtual double innerHeight() const = 0;
};

// The state part of Canvas, shared by the implementations.
class CanvasStateBase : public Canvas {
 public:
  void setForeColor(Rgb c) override { m_fore = c; }
  Rgb foreColor() const override { return m_fore; }
  void setBackColor(Rgb c) override { m_back = c; }
  Rgb backColor() const override { return m_back; }
  void setLineStyle(LineStyle s) override { m_style = s; }
  LineStyle lineStyle() const override { return m_style; }
  void setLineWidth(int pixels) override { m_width = pixels < 1 ? 1 : pixels; }
  int lineWidth() const override { return m_width; }
  void setDrawMode(DrawMode m) override { m_mode = m; }
  DrawMode drawMode() const override { return m_mode; }
  void setFont(const FontSpec& f) override { m_font = f; }
  const FontSpec& font() const override { return m_font; }

 protected:
  Rgb m_fore = colors::Black;
  Rgb m_back = colors::White;
  LineStyle m_style = LineStyle::Solid;
  int m_width = 1;
  DrawMode m_mode = DrawMode::Copy;
  FontSpec m_font;
};
