/*
 * Draws the scanned answer sheet on two canvases, front and back, in twips taken from
 * m_ws.main.geometry. installHooks binds workspace hooks to lambdas capturing `this`: bubble rows,
 * the ID code grids, the score box and a reset that blanks both pages and redraws the name banner.
 * Code grids, the score box and the banner always go to the front; bubble rows go to the page
 * questionPlace names. Each part first fills its own area, then draws boxes and text over it, so a
 * part can be redrawn on its own over an older drawing of it.
 */
#include "mainwindow/draw/sheetpicture.h"

#include <algorithm>
#include <cmath>

#include "common/textutil.h"
#include "exam/marking.h"

namespace {
const QString kTimes = QStringLiteral("Times New Roman");
}

SheetPicture::SheetPicture(ExamWorkspace& ws, Canvas& front, Canvas& back)
    : m_ws(ws), m_front(front), m_back(back) {
  // Question numbers 0 to 180 are built once, so redrawing a row reuses the same strings.
  for (int q = 0; q <= 180; ++q) m_numbers[size_t(q)] = QString::number(q);
  // The grid labels carry a leading blank: " 0" to " 9".
  for (int k = 0; k <= 9; ++k) m_labels[size_t(k)] = QLatin1Char(' ') + QString::number(k);
  for (Canvas* c : {&m_front, &m_back}) {
    c->setBackColor(colors::White);
    c->setForeColor(colors::Purple);
  }
}

SheetPicture::~SheetPicture() {
  // The hooks are cleared only if installHooks ran. Their lambdas hold `this`, so they must not be
  // called once this object is gone.
  if (!m_installed) return;
  Hooks& h = m_ws.hooks;
  h.PrintBubbleRow = nullptr;
  h.StudSecCode = nullptr;
  h.StudentInfo = nullptr;
  h.ResetSheetPictures = nullptr;
}

void SheetPicture::installHooks() {
  Hooks& h = m_ws.hooks;
  h.PrintBubbleRow = [this](int q, int a, bool hl) { PrintBubbleRow(q, a, hl); };
  h.StudSecCode = [this](const QString& t, const QString& d, bool f) { StudSecCode(t, d, f); };
  h.StudentInfo = [this] { StudentInfo(); };
  // The banner is drawn after the clear, so it lands on the freshly blanked front page.
  h.ResetSheetPictures = [this] {
    clearPages();
    KVUname();
  };
  m_installed = true;
}

FontSpec SheetPicture::sheetFont() const {
  FontSpec f;
  f.name = m_ws.main.SheetFontName;
  f.size = m_ws.main.SheetFontSize;
  return f;
}

// The back colour is set before clear() so the fill is white. The fore colour is reset afterwards.
void SheetPicture::clearPages() {
  for (Canvas* c : {&m_front, &m_back}) {
    c->setBackColor(colors::White);
    c->clear();
    c->setForeColor(colors::Purple);
  }
}

void SheetPicture::PrintBubbleRow(int question, int answer, bool highlight) {
  const SheetGeometry& g = m_ws.main.geometry;
  const bool standard = m_ws.options.standard();
  RowPlace place;
  // A question with no place on the sheet draws nothing.
  if (!questionPlace(g, standard, question, place)) return;
  Canvas& c = page(place.page);
  const int n = m_ws.options.QuestionCount;
  const int top = g.RowTop[size_t(place.row)], bottom = g.RowBottom[size_t(place.row)];
  const int c1 = place.firstColumn, c2 = place.lastColumn;

  // A row that is not highlighted is filled white, erasing an earlier band. Highlighted rows past
  // QuestionCount are grey; the others are cyan. The band starts 305 twips left of the first
  // column, so it also covers the number drawn at −300.
  const Rgb band = !highlight ? colors::White : (question > n ? colors::LightGrey : colors::Cyan);
  c.fillBox(g.ColumnLeft[size_t(c1)] - 305, top - 15, g.ColumnRight[size_t(c2)] + 50, bottom + 15, band);

  c.setFont(sheetFont());
  // Only a question within QuestionCount with status 2 gets a red number.
  const bool wrong = m_ws.score.AnswerStatus[size_t(question)] == 2 && question <= n;
  c.setForeColor(wrong ? colors::Red : colors::Purple);
  c.text(g.ColumnLeft[size_t(c1)] - 300, top, m_numbers[size_t(question)]);

  c.setForeColor(colors::Purple);
  const QString& rec = m_ws.current.CurrentRecord;
  const int bw = g.BubbleWidth, bh = g.BubbleHeight;
  const auto& letters = m_ws.main.lookup.ChoiceLetters;
  for (int col = c1; col <= c2; ++col) {
    const int k = col - c1 + 1;
    bool marked;
    if (standard) {
      marked = answer == k;
    } else {
      // Worked example: question 2, choice 3 gives index 24 + 20 + 3 = 47, which is the 48th
      // character. A blank, or an index past the record's end, leaves the bubble unmarked.
      const qsizetype at = qsizetype(24 + 20 * (question - 1) + k);  // record column 25 + 20(q-1) + k
      marked = at < rec.size() && rec[at] != QLatin1Char(' ');
    }
    const int left = g.ColumnLeft[size_t(col)];
    // The grey fill goes down before the outline and the letter, so both stay visible on top of
    // it.
    if (marked) c.fillBox(left, top, left + bw, top + bh, colors::LightGrey);
    c.box(left, top, left + bw, top + bh);
    c.text(left + bw / 2.0 - 30, top + bh / 2.0 - 85, letters[size_t(k - 1)]);
  }
}

void SheetPicture::StudSecCode(const QString& title, const QString& digits, bool flagged) {
  const SheetGeometry& g = m_ws.main.geometry;
  const int* lefts;
  const int* rights;
  int n, m;
  // The answer sheet has 5 columns with a single row each. The other grids have 3 or 9 columns of
  // 10 digit rows. All position arrays are indexed from 1.
  const bool answerSheet = title == kAnswerSheetTitle;
  if (answerSheet) {
    n = 5, m = 1, lefts = g.SheetNoLeft.data(), rights = g.SheetNoRight.data();
  } else if (title == kStudentNumberTitle) {
    n = 9, m = 10, lefts = g.StudentNoLeft.data(), rights = g.StudentNoRight.data();
  } else if (title == kSectionTitle) {
    n = 3, m = 10, lefts = g.SectionLeft.data(), rights = g.SectionRight.data();
  } else {
    n = 3, m = 10, lefts = g.ExamCodeLeft.data(), rights = g.ExamCodeRight.data();
  }
  Canvas& c = m_front;
  const int T = g.SheetTopMargin;
  const int L1 = lefts[1], Rn = rights[n];

  // A flagged code gets a cyan backing under its typed digits; otherwise the backing is white.
  c.fillBox(L1 - 250, T + 130, Rn + 160, g.DigitRowBottom[size_t(m)] + 60,
            flagged ? colors::Cyan : colors::White);
  c.setForeColor(colors::Purple);
  c.setFont(sheetFont());
  for (int i = 1; i <= n; ++i) c.text(lefts[i] + 30, T + 200, col(digits, i, 1));

  c.fillBox(L1 - 230, T + 400, Rn + 150, g.DigitRowTop[1] - 100, colors::LightGrey);
  c.box(L1 - 230, T + 400, Rn + 150, g.DigitRowTop[1] - 100);
  // The title is centred with an estimated 50 twips per character, not with a measured width.
  c.text(L1 + (Rn - L1) / 2.0 - title.size() * 50.0, T + 400 + (g.DigitRowTop[1] - T - 500) / 2.0 - 100,
         title);

  c.box(L1 - 230, T + 150, Rn + 150, g.DigitRowBottom[size_t(m)] + 50);

  for (int j = 1; j <= n; ++j) {
    const QChar ch = j <= digits.size() ? digits[j - 1] : QLatin1Char(' ');
    const bool readable = ch != QLatin1Char(' ') && ch != QLatin1Char('?');
    // Any character other than a blank or '?' counts as readable. A readable character that is not
    // a digit takes value 0, so row 0 is filled for it.
    const int value = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ? ch.unicode() - '0' : 0;
    const int L = lefts[j], R = rights[j];
    for (int k = 0; k < m; ++k) {
      const int top = g.DigitRowTop[size_t(k + 1)], bottom = g.DigitRowBottom[size_t(k + 1)];
      // On the answer sheet, each readable column fills its one row and is labelled with its
      // column number j. In the other grids, only the row equal to the digit is filled, and each
      // row is labelled with its digit k.
      if (readable && (answerSheet || value == k)) c.fillBox(L, top, R, bottom, colors::LightGrey);
      c.box(L, top, R, bottom);
      c.text(L + (R - L) / 2.0 - 40, top + (bottom - top) / 2.0 - 85, m_labels[size_t(answerSheet ? j : k)]);
    }
  }
}

void SheetPicture::StudentInfo() {
  const SheetGeometry& g = m_ws.main.geometry;
  Canvas& c = m_front;
  // The box spans from sheet-number column 1 to column 5, and from row 9 to row 13, with a margin
  // of 230/150 twips across and 50 twips down.
  const double x1 = g.SheetNoLeft[1] - 230, y1 = g.RowBottom[9] - 50;
  const double x2 = g.SheetNoRight[5] + 150, y2 = g.RowBottom[13] + 50;
  c.fillBox(x1, y1, x2, y2, colors::White);
  c.setForeColor(colors::Purple);
  c.box(x1, y1, x2, y2);

  FontSpec f;
  f.name = kTimes;
  f.size = 10;
  c.setFont(f);
  QString d = col(m_ws.current.CurrentRecord, 19, 1);
  // A blank column 19 in the record is shown as sheet 1.
  if (d == QLatin1String(" ")) d = QStringLiteral("1");
  c.text((x1 + x2) / 2.0 - 500, g.RowBottom[9] - 20, QStringLiteral("Sheet ") + d + QStringLiteral(" Score"));

  const double x = g.SheetNoLeft[1] - 180;
  const SheetScore& s = m_ws.score;
  c.text(x, g.RowBottom[10],
         QStringLiteral("Number Correct:  ") + formatPattern(s.NumCorrect, QStringLiteral("##0")));
  c.text(x, g.RowBottom[11],
         QStringLiteral("Number Incorrect:  ") + formatPattern(s.NumIncorrect, QStringLiteral("##0")));
  // The counts above are read before CalcScore(m_ws); the score line below reads RawScore and
  // GradePercent after it.
  CalcScore(m_ws);
  c.text(x, g.RowBottom[12],
         QStringLiteral("Score:  ") + formatPattern(s.RawScore, QStringLiteral("##0.00")) +
             QStringLiteral("   ") + formatPattern(s.GradePercent, QStringLiteral("##0.0")) +
             QStringLiteral(" %"));
  // The sheet font is put back in force after the Times lines.
  c.setFont(sheetFont());
}

void SheetPicture::KVUname() {
  const SheetGeometry& g = m_ws.main.geometry;
  Canvas& c = m_front;
  FontSpec f;
  f.name = kTimes;
  f.size = 13;
  // Example: with SheetNoLeft[1] = 1000, SheetNoRight[1] = 1200 and SheetNoLeft[5] = 3000, x0 =
  // 900 + 1000 − 900 = 1000. The result is rounded to whole twips.
  const double x0 = std::nearbyint((g.SheetNoLeft[5] - g.SheetNoRight[1]) / 2.0 + g.SheetNoLeft[1] - 900);
  const double y0 = g.RowTop[6] + 75;
  c.setForeColor(colors::Purple);
  f.italic = true;
  c.setFont(f);
  // Each word starts at its designed place or, in a wider face, just after
  // the word before it, so no two words overlap.
  const QString the = QStringLiteral("The ");
  c.text(x0, y0, the);
  // Example: if "The " measures 350 twips, x1 = max(x0 + 400, x0 + 350), which is x0 + 400, the
  // designed place.
  const double x1 = std::max(x0 + 400, std::ceil(x0 + c.textWidth(the)));
  f.italic = false;
  c.setFont(f);
  const QString university = QStringLiteral("UNIVERSITY");
  c.text(x1, y0, university);
  // A blank and a half before "of": the face drawn at another resolution
  // than it is measured at (144 dpi) draws the word up to a pixel wider, and
  // half a blank was lost there.
  const double blank = c.textWidth(QStringLiteral(" "));
  const double x2 = std::max(x0 + 1800, std::ceil(x1 + c.textWidth(university) + 1.5 * blank));
  f.italic = true;
  c.setFont(f);
  c.text(x2, y0, QStringLiteral("of"));
  f.italic = false;
  c.setFont(f);
  // The second line is upright at 13 points, since f.italic was cleared just before. It sits 100
  // twips left of x0 and 150 twips below the top of row 7.
  c.text(x0 - 100, g.RowTop[7] + 150, QStringLiteral("VALDRENNA"));
}
