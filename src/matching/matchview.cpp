/*
 * Drives the match result view. A List5 click rounds the selection down to its triple, reads both
 * students' work-file records and marks each in turn to draw its answer rows, then hands the three
 * result lines to the chosen graph hook. MatchState keeps the drawn triple and pair, so Option3
 * can force a redraw and Picture3 clicks can page the Extended rows without rereading records.
 * Each drawing runs under a ScreenSheetKeeper, so the sheet that was on screen is marked again
 * afterwards. cheaterAnswerRows turns a record into the ruler texts and the coloured runs that the
 * display hook draws.
 */
#include "matching/matchview.h"

#include <algorithm>

#include "common/messages.h"
#include "common/textutil.h"
#include "exam/datloader.h"
#include "exam/marking.h"
#include "matching/matchrun.h"

namespace {

// The y bottoms, in twips, of the three graphs drawn for the triple's lines, in line order.
const std::array<int, 3> kGraphBottoms{1900, 3000, 4200};

bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// A result line begins with the stem of its file: "045x032" or "045xAll".
bool isResultLine(const QString& line) {
  // Shorter lines are rejected before any indexing; the stem check reads only the first seven
  // characters.
  if (line.size() < 41) return false;
  for (int i = 0; i < 3; ++i)
    if (!isDigit(line[i])) return false;
  if (line[3] != u'x') return false;
  const QStringView rest = QStringView(line).mid(4, 3);
  return rest == u"All" || (isDigit(rest[0]) && isDigit(rest[1]) && isDigit(rest[2]));
}

// Marks the record as the marking buffer and draws the student's row.
void showStudent(ExamWorkspace& ws, const QString& student, const QString& record, int offset, int first) {
  // An edited sheet goes back to its record before the buffer is reused.
  if (ws.common.SheetEdited) UnLoadSheet(ws);
  ws.current.CurrentRecord = record;
  // MarkSheet works on CurrentRecord, so the record must be set first; the AnswerStatus that
  // marking leaves is what colours the answer pieces.
  MarkSheet(ws, false);
  ws.match.CheaterFirstQuestion = first;
  cheaterAnswerRows(ws, student, record, offset, first);
  callHook(ws.hooks.DisplayCheaterAnswers, student, record, offset, first);
}

bool readStudentRecord(ExamWorkspace& ws, QString student, QString& record) {
  int value = -1;
  // FindMatchStudent turns the student number into a work-file record number in value; a student
  // it does not find shows no message here.
  if (!FindMatchStudent(ws, student, value)) return false;
  if (!ws.workFile.readRecord(value, record)) {
    GeneralMessage(ws, QStringLiteral("Work File Read Failure..record") + signedForm(int64_t(value)));
    return false;
  }
  return true;
}

void drawTriple(ExamWorkspace& ws, int b) {
  const ScreenSheetKeeper keep(ws);
  AnalysisState& a = ws.analysis;
  MatchState& m = ws.match;
  m.AllGraphShown = false;
  callHook(ws.hooks.ClearPicture3);
  const QString first = a.List5.items[b];
  // Both student numbers come from the triple's first line: 9 characters each, at columns 13 and
  // 28.
  const QString s1 = col(first, 13, 9), s2 = col(first, 28, 9);
  QString r1, r2;
  if (!readStudentRecord(ws, s1, r1) || !readStudentRecord(ws, s2, r2)) {
    // -1 matches no triple, so the next List5 click tries this one again instead of taking it as
    // already drawn.
    m.MatchTripleShown = -1;
    return;
  }
  m.ShownPairStudent1 = s1;
  m.ShownPairStudent2 = s2;
  m.MatchRecord1 = r1;
  m.MatchRecord2 = r2;
  // The first student's rows go 220 twips below the ruler rows and the second's 420; both start at
  // question 1, so any earlier paging is reset.
  showStudent(ws, s1, r1, 220, 1);
  showStudent(ws, s2, r2, 420, 1);
  for (int i = 0; i < 3; ++i) {
    const QString& line = a.List5.items[b + i];
    if (m.GraphKind == 0)
      callHook(ws.hooks.MatchGraph, line, kGraphBottoms[size_t(i)]);
    else
      callHook(ws.hooks.MatchGraph2, line, kGraphBottoms[size_t(i)]);
  }
  // Set only after a complete draw.
  m.MatchTripleShown = b;
}

}  // namespace

ScreenSheetKeeper::~ScreenSheetKeeper() {
  // A record is marked again only when it has changed, so a draw that left CurrentRecord as it was
  // costs no extra marking.
  if (m_ws.current.CurrentRecord == m_record) return;
  m_ws.current.CurrentRecord = m_record;
  MarkSheet(m_ws, false);
}

void List5Click(ExamWorkspace& ws) {
  AnalysisState& a = ws.analysis;
  MatchState& m = ws.match;
  // While the flag is raised, a nested call returns at once instead of starting a second draw.
  if (a.List5Busy) return;
  a.List5Busy = true;
  const int selected = a.List5.index;
  if (selected >= 0 && selected < a.List5.count()) {
    // Any line of a triple selects its first line: selecting item 7 gives b = 6, and the index
    // moves there.
    const int b = 3 * (selected / 3);
    a.List5.index = b;
    // All three lines must exist and be result lines, so a list that ends in a partial triple
    // draws nothing.
    const bool whole = b + 2 < a.List5.count() && isResultLine(a.List5.items[b]) &&
                       isResultLine(a.List5.items[b + 1]) && isResultLine(a.List5.items[b + 2]);
    if (whole && (b != m.MatchTripleShown || m.AllGraphShown)) drawTriple(ws, b);
  }
  a.List5Busy = false;
}

void Option3Click(ExamWorkspace& ws, int index) {
  if (index != 0 && index != 1) return;
  ws.match.GraphKind = index;
  // -1 defeats List5Click's already-drawn test, so the current triple is drawn again with the new
  // graph kind.
  ws.match.MatchTripleShown = -1;
  List5Click(ws);
}

void Command5Click(ExamWorkspace& ws) {
  if (ws.analysis.MatchAllStale) {
    GeneralMessage(ws, QStringLiteral("Available Only with ALL Match Analysis"));
    return;
  }
  ws.match.AllGraphShown = true;
  callHook(ws.hooks.MatchAllGraph, ws.analysis.List5.text());
}

void Picture3MouseMove(ExamWorkspace& ws, double x, double y) {
  // A coordinate that CInt cannot convert is pinned to the 16-bit end on its own side.
  ws.main.MouseX = CInt(x).value_or(x < 0 ? -32768 : 32767);
  ws.main.MouseY = CInt(y).value_or(y < 0 ? -32768 : 32767);
}

int picture3Width(const ExamWorkspace& ws) {
  if (ws.analysis.Picture3Width > 0) return ws.analysis.Picture3Width;
  // With no measured width, the form's minimum width is used (9600 when unset), less 600: 9000
  // twips by default.
  const int minFormWidth = ws.main.geometry.MinFormWidth > 0 ? ws.main.geometry.MinFormWidth : 9600;
  return minFormWidth - 600;
}

int picture3Height(const ExamWorkspace&) {
  return kPicture3Height;
}

void Picture3Click(ExamWorkspace& ws) {
  MatchState& m = ws.match;
  if (ws.options.standard() || ws.options.QuestionCount <= 9 || !ws.analysis.Picture3.visible) return;
  if (m.ShownPairStudent1.isEmpty() || m.MatchRecord1.isEmpty()) return;
  const int x = ws.main.MouseX, y = ws.main.MouseY;
  const int sw = picture3Width(ws), sh = picture3Height(ws);
  // Only the bottom 300 twips react; with the fixed height of 4335, that means y from 4035 down.
  if (y < sh - 300) return;
  // The left area pages back nine questions and the right area forward, so first goes 1, 10, 19,
  // 28, 37 and stays within 1 to 37.
  if (x >= sw - 1080 && x <= sw - 780)
    m.CheaterFirstQuestion = std::max(1, m.CheaterFirstQuestion - 9);
  else if (x >= sw - 480 && x <= sw - 180)
    m.CheaterFirstQuestion = std::min(37, m.CheaterFirstQuestion + 9);
  else
    return;
  const int first = m.CheaterFirstQuestion;
  const ScreenSheetKeeper keep(ws);
  // The stored records are drawn at the new page; they are not read from the work file again.
  showStudent(ws, m.ShownPairStudent1, m.MatchRecord1, 220, first);
  showStudent(ws, m.ShownPairStudent2, m.MatchRecord2, 420, first);
}

QString cheaterLabel(const ExamWorkspace& ws, const QString& student, const QString& record) {
  const QString sn = col(student, 1, 9);
  // Both forms are 19 characters long: 9 + 10, or 9 + 4 + 3 + 3.
  if (ws.options.Mapping == 1) return sn + QString(10, QLatin1Char(' '));
  return sn + QString(4, QLatin1Char(' ')) + col(record, 15, 3) + QString(3, QLatin1Char(' '));
}

CheaterAnswerRows cheaterAnswerRows(ExamWorkspace& ws, const QString& student, const QString& record,
                                    int offset, int first) {
  MatchState& m = ws.match;
  m.CheaterFirstQuestion = first;
  const bool standard = ws.options.standard();
  const int q = ws.options.QuestionCount;
  auto& rulers = m.RulerLines;
  CheaterAnswerRows rows;
  if (standard) {
    rulers[1] = QStringLiteral("         1         2         3         4         5         6");
    rulers[3] = QStringLiteral("         7         8         9        10        11        12");
    rulers[5] = QStringLiteral("        13        14        15        16        17        18");
    for (int i : {2, 4, 6})
      rulers[size_t(i)] = QStringLiteral("123456789012345678901234567890123456789012345678901234567890");
    // Each pair of rulers covers 60 questions: 50 questions need 2 rulers, 61 need 4, and 121 or
    // more need 6.
    rows.rulers = q < 61 ? 2 : q < 121 ? 4 : 6;
  } else {
    const QString gap(18, QLatin1Char(' '));
    for (int band = 0; band < 3; ++band) {
      // Each Extended band shows three questions, each under a 20-letter span of the ruler; with
      // first 10, the bands hold questions 10-12, 13-15 and 16-18.
      const int j = first + 3 * band;
      rulers[size_t(2 * band + 1)] = QString(8, QLatin1Char(' ')) + FX(QString::number(j), 2) + gap +
                                     FX(QString::number(j + 1), 2) + gap + FX(QString::number(j + 2), 2);
      rulers[size_t(2 * band + 2)] =
          QStringLiteral("ABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRST");
    }
    rows.rulers = 6;
    rows.pagingMarks = q > 9;
  }
  rows.label = cheaterLabel(ws, student, record);

  const int perBand = standard ? 60 : 3;
  const int width = standard ? 1 : kMaxChoices;
  const int start = standard ? 1 : first;
  for (int band = 0; band < 3; ++band) {
    const int bandFirst = start + perBand * band;
    // The bands sit on ruler rows 2, 4 and 6, at y 300, 1300 and 2300 plus offset; for the first
    // student that is 520, 1520 and 2520.
    const int y = m.RulerRowY[size_t(2 * band + 2)] + offset;
    for (int k = 0; k < perBand; ++k) {
      const int question = bandFirst + k;
      // Answers start at record column 26: a standard question q sits at 25 + q, an Extended one
      // at 26 + width * (q - 1).
      const QString answer = col(record, 26 + width * (question - 1), width);
      // Questions outside 1 to 180 get status 0 rather than indexing AnswerStatus.
      const int status = question >= 1 && question <= 180 ? ws.score.AnswerStatus[size_t(question)] : 0;
      // Neighbouring answers in one band with the same status merge into a single piece, so a run
      // of right answers becomes one text; the piece's column keeps the character offset of its
      // first answer.
      if (!rows.pieces.empty() && rows.pieces.back().y == y && rows.pieces.back().status == status)
        rows.pieces.back().text += answer;
      else
        rows.pieces.push_back({y, k * width, answer, status});
    }
    // The band holding the last question is the last one drawn.
    if (standard && bandFirst + perBand - 1 >= q) break;
  }
  return rows;
}
