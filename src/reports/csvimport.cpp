/*
 * Turns a CSV file of answer sheets into a temporary DAT file and loads it as a new, unsaved file.
 * CSVimportRequest asks for the CSV file, packs format, paths and access token into the workspace
 * Tag and shows the dialog. CsvImportForm::Load reads that request, leaves "CANCEL" in its place
 * and checks the header. On OK, Command1Click runs BuildVANTORLoadDAT, which writes one sheet line
 * per data row through buildRecord, and answers the question count and token in the Tag.
 * CSVimportFinish then reads that answer, loads the temporary file and deletes it.
 */
#include "reports/csvimport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

#include "common/access.h"
#include "common/messages.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/classlist.h"
#include "exam/datfiles.h"
#include "exam/datloader.h"
#include "exam/optionsmenu.h"
#include "exam/sheetrecord.h"

namespace {

const QString kCancel = QStringLiteral("CANCEL");
const QString kUserId = QStringLiteral("USER ID");
const QString kStudentNumber = QStringLiteral("STUDENT NUMBER");
const QString kLocked = QStringLiteral("File Currently Locked by Another Application? ");
const QString kUnexpected = QStringLiteral("Unexpected Error");

// Percent signs are encoded before commas, so a path that already holds "%2C" becomes "%252C" and
// decodes back to "%2C" rather than to a comma.
QString encodeField(QString s) {
  s.replace(u'%', QLatin1String("%25"));
  s.replace(u',', QLatin1String("%2C"));
  return s;
}

// Undoes encodeField in the reverse order: "%2C" first (any case), then "%25".
QString decodeField(QString s) {
  s.replace(QLatin1String("%2C"), QLatin1String(","), Qt::CaseInsensitive);
  s.replace(QLatin1String("%25"), QLatin1String("%"));
  return s;
}

// Without a prompter, an OK-only box counts as OK and any other button set as Cancel. A run with
// no user therefore never answers yes to a question.
int box(ExamWorkspace& ws, const QString& text, int style) {
  if (!ws.ports.prompter) return (style & 7) == vbOKOnly ? vbOK : vbCancel;
  return ws.ports.prompter->msgBox(text, style, ws.common.AppTitle);
}

void busyCursor(ExamWorkspace& ws, bool on) {
  if (ws.ports.progress) ws.ports.progress->setBusyCursor(on);
}

// A number as a header cell may hold it after its "Q": sign, digits with at
// most one point, an optional exponent; blanks around it.
bool isNumericText(const QString& text) {
  // Only ASCII digits count, and a D may stand for the exponent. For example "12", " 1.5E2 " and
  // "-3d1" pass, while "", "." and "1E" do not.
  const QString t = trimBlanks(text);
  qsizetype i = 0;
  const qsizetype n = t.size();
  if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
  bool digits = false, point = false;
  for (; i < n; ++i) {
    if (t[i].isDigit() && t[i].unicode() < 128)
      digits = true;
    else if (t[i] == u'.' && !point)
      point = true;
    else
      break;
  }
  if (!digits) return false;
  if (i < n && (t[i] == u'E' || t[i] == u'e' || t[i] == u'D' || t[i] == u'd')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    const qsizetype start = i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i;
    // An exponent letter must be followed by at least one digit.
    if (i == start) return false;
  }
  return i == n;
}

bool allCellsEmpty(const CsvCells& cells) {
  for (int i = 1; i <= cells.CsvFieldCount; ++i)
    if (!cells.cell(i).isEmpty()) return false;
  return true;
}

// The "Q" is case-sensitive ("q5" is no question head), and what follows must be a number, so "Q"
// alone or "Qa" is not one either.
bool isQuestionHead(const QString& cell) {
  return cell.startsWith(u'Q') && isNumericText(cell.mid(1));
}

// The import's temporary DAT file: in TEMP, under a name no one can guess
// ahead; the conversion creates it exclusively, so nothing planted there is
// ever written through.
QString importDatPath() {
  // The 64 random bits are written in hex and padded to 16 digits, so every name has the same
  // length.
  return TempFolder() + QStringLiteral("/dattmpfile_") +
         QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0') +
         QStringLiteral(".tmp");
}

const QString kTooLong =
    QStringLiteral(" Longer than ") + QString::number(kMaxCsvLineBytes) + QStringLiteral(" Characters");

}  // namespace

QString CsvImportRequestTag(const QString& format, const QString& csvPath, const QString& datOutPath,
                            const QString& accessPinToken) {
  // The format is not encoded; it is only ever "Standard" or "Extended". Splitting the Tag on
  // commas gives back exactly four fields.
  return QStringList{format, encodeField(csvPath), encodeField(datOutPath), encodeField(accessPinToken)}.join(
      u',');
}

QString LeadingZeros(const QString& value, int width) {
  // "7" with width 3 gives "007". "1234" stays as it is, and the callers' left() then cuts it to
  // "123".
  if (value.isEmpty() || value.size() >= width) return value;
  return QString(width - value.size(), u'0') + value;
}

std::optional<QString> NumbersToLetters(const QString& cell) {
  // "?" is what the export writes for a multiple mark: it comes back as one.
  if ((cell >= QLatin1String("A") && cell <= QLatin1String("E")) || cell.isEmpty() ||
      cell == QLatin1String(" ") || cell == QLatin1String("?"))
    return cell;
  // The range test above compares text, so "AB" or "C9" sort between "A" and "E" and stay.
  // Everything else goes through Val. "3" gives "C", while "0" or "6" give the empty answer.
  const auto n = CInt(Val(cell));
  // No value from CInt stops the whole conversion at this row.
  if (!n) return std::nullopt;
  if (*n >= 1 && *n <= 5) return QString(QChar(u'A' + *n - 1));
  return QString();
}

QString ExtendedFormat(const QString& cell) {
  QString out(kMaxChoices, u' ');
  for (QChar c : cell) {
    const ushort code = c.unicode();
    // Codes 65..84 are 'A'..'T', each placed at its own position. "CA" gives "A C" followed by
    // blanks. Lower-case letters are ignored, and a repeated letter lands in the same place.
    if (code >= 65 && code <= 84) out[code - 65] = c;
  }
  return out;
}

void CSVimportRequest(ExamWorkspace& ws) {
  // With a file open, the user must first agree to the save question. Declining ends the import
  // here.
  if (!ws.current.WorkFilePath.isEmpty() && !askSaveFirst(ws)) return;
  // The open file stays open until the CSV file is converted whole: an
  // import that is cancelled or fails leaves it as it was.
  if (!ws.ports.prompter) return;
  FileDialogRequest req;
  req.startFolder = CurrentDirectory();
  req.initialName = QStringLiteral("*.csv");
  req.filter = QStringLiteral("(*.csv)|*.csv|(*.*)|*.*");
  req.overwritePrompt = false;
  const auto chosen = ws.ports.prompter->openFile(req);
  if (!chosen || chosen->isEmpty() || isUNCpath(ws, *chosen)) return;

  // The temporary DAT file needs TEMP, so without it nothing is asked of the dialog.
  if (TempFolder().isEmpty()) {
    GeneralMessage(ws, TempFolderRefusal());
    return;
  }
  const QString datOut = importDatPath();
  ws.common.Tag =
      CsvImportRequestTag(ws.options.standard() ? QStringLiteral("Standard") : QStringLiteral("Extended"),
                          *chosen, datOut, ws.classList.AccessPinToken);
  // datOut is captured by value because the request may return while the dialog is still open.
  auto closed = [&ws, datOut] { CSVimportFinish(ws, datOut); };
  if (ws.hooks.ShowForm6) {
    ws.hooks.ShowForm6(closed);
  } else {
    // With no dialog to show, the finish runs at once on "CANCEL" and does nothing.
    ws.common.Tag = kCancel;
    closed();
  }
}

void CSVimportFinish(ExamWorkspace& ws, const QString& datOutPath) {
  // "CANCEL": the dialog removed what it had written, if anything.
  if (ws.common.Tag == kCancel) return;
  // Field 0 is the question count and field 1 the token, as Command1Click wrote them.
  const QStringList answer = ws.common.Tag.split(u',');
  // The token is taken back because the dialog may have asked for the access PIN while reading a
  // class list.
  ws.classList.AccessPinToken = decodeField(answer.value(1));
  // The open file is closed only now, after the conversion has succeeded.
  DATreset(ws);
  ws.common.DatPath = datOutPath;
  const bool loaded = LoadDAT(ws, false);
  // The temporary file is deleted whether or not the load succeeded.
  QFile::remove(datOutPath);
  // A load that failed has closed everything again: there is no file to
  // call "NewDAT" or to save.
  if (!loaded) return;
  // The file is marked modified so that closing it asks for a save.
  ws.common.DatPath = QStringLiteral("NewDAT");
  ws.common.DatModified = true;
  if (ws.options.QuestionCount < 1) {
    const int limit = ws.options.maxQuestions();
    // The count is only used when the loaded file gave none. It is clamped to the format's
    // maximum, and an unreadable count gives 0.
    ws.options.QuestionCount = std::clamp(int(CInt(Val(answer.value(0))).value_or(0)), 0, limit);
    setQuestionCountCaption(ws, true);
    BuildOffQues(ws);
    callHook(ws.hooks.views, 0);
  }
}

bool CsvImportForm::fail(const QString& failure) {
  // With an empty failure (the user cancelled), the box shows only "...Load Cancelled".
  box(m_ws, failure + QStringLiteral("...Load Cancelled"), vbOKOnly);
  return false;
}

bool CsvImportForm::Load() {
  List1.clear();
  const QStringList request = m_ws.common.Tag.split(u',');
  SheetFormatName = request.value(0);
  CsvPath = decodeField(request.value(1));
  DatOutPath = decodeField(request.value(2));
  AccessPinToken = decodeField(request.value(3));
  // "CANCEL" is written before any check, so every early return leaves the dialog's answer as a
  // cancel.
  m_ws.common.Tag = kCancel;
  // Index 0 means "not named". cells.cell(0) is always empty, so an unnamed column reads as an
  // empty cell.
  CsvColumns.fill(0);

  QFile file;
  if (!openPlainFile(file, CsvPath)) return fail(readRefused(CsvPath) ? kLocked : kUnexpected);
  // The length is kept so that BuildVANTORLoadDAT can read the same file again with the same byte
  // budget.
  CsvBytesLeft = file.size();
  qint64 left = CsvBytesLeft;
  SkipByteOrderMark(file, left);
  QString header;
  const CsvLineRead read = GetLine(file, left, header, LineEndsOf(file, left));
  // Only the header is read here. The conversion opens the file again and starts from its
  // beginning.
  file.close();
  if (read == CsvLineRead::TooLong) return fail(QStringLiteral("CSV Line 1") + kTooLong);
  if (read == CsvLineRead::End) return fail(QStringLiteral("File Could Not be Interpreted"));
  switch (MySplit(header, cells)) {
    case CsvSplit::Split:
      break;
    case CsvSplit::Malformed:
      return fail(QStringLiteral("File Could Not be Interpreted"));
    case CsvSplit::TooManyCells:
      return fail(kUnexpected);
  }

  // The id is always taken from column 1. Only its header text decides between user ids and
  // student numbers.
  CsvColumns[1] = 1;
  IdHeader = upperLatin1(cells.cell(1));
  if (IdHeader != kUserId && IdHeader != kStudentNumber) {
    // A spreadsheet that separates its cells with semicolons gives one
    // header cell; the reason to show is the separator, not a column.
    if (!header.contains(u',') && !header.contains(u'\t') && header.contains(u';'))
      return fail(QStringLiteral("Fields Must be Separated by Commas or TABs, Not Semicolons"));
    return fail(QStringLiteral("Missing Student Number or User Id field"));
  }
  // Section, exam code and sheet number are found only at positions 2, 3 and 4. The same header
  // anywhere else is ignored.
  if (upperLatin1(cells.cell(2)) == QLatin1String("SECTION")) CsvColumns[2] = 2;
  if (upperLatin1(cells.cell(3)) == QLatin1String("EXAM CODE")) CsvColumns[3] = 3;
  if (upperLatin1(cells.cell(4)) == QLatin1String("ANSWER SHEET NUMBER")) CsvColumns[4] = 4;
  // Every cell from the first "Q" head to the end of the header counts as a question, whatever its
  // own text. For example, 4 identity cells followed by Q1..Q50 give CsvColumns[5] = 5 and
  // CsvQuestions = 54 - 5 + 1 = 50.
  for (int g = 1; g <= cells.CsvFieldCount; ++g) {
    List1.add(cells.cell(g));
    if (CsvColumns[5] == 0 && isQuestionHead(cells.cell(g))) CsvColumns[5] = g;
  }
  if (CsvColumns[5] == 0) return fail(QStringLiteral("Missing Q# answer fields"));
  CsvQuestions = cells.CsvFieldCount - CsvColumns[5] + 1;
  const int limit =
      SheetFormatName == QLatin1String("Standard") ? kMaxQuestionsStandard : kMaxQuestionsExtended;
  if (CsvQuestions > limit)
    return fail(QStringLiteral("Number of Questions Exceeds Format for ") + SheetFormatName);

  // Student numbers go into the sheets as they are, so no class list is needed.
  if (IdHeader == kStudentNumber) return true;
  if (box(m_ws, QStringLiteral("When prompted, select an existing GRV or RCL file for User Id Matching"),
          vbOKCancel) != vbOK)
    return fail(QString());
  QString failure;
  if (!loadClassList(failure)) return fail(failure);
  return true;
}

bool CsvImportForm::loadClassList(QString& failure) {
  failure.clear();
  // Every return false with an empty failure (no prompter, cancelled or UNC path, missing file,
  // empty file that can be read) ends the load without giving a reason.
  if (!m_ws.ports.prompter) return false;
  FileDialogRequest req;
  req.initialName = QStringLiteral("*.grv;*.rcl");
  req.filter = QStringLiteral("(*.grv;*.rcl)|*.grv;*.rcl|(*.*)|*.*");
  req.overwritePrompt = false;
  const auto chosen = m_ws.ports.prompter->openFile(req);
  if (!chosen || chosen->isEmpty() || isUNCpath(m_ws, *chosen)) return false;

  // A file that is not there or holds nothing ends the load without a reason.
  const QFileInfo info(*chosen);
  if (!info.isFile()) return false;
  if (info.size() == 0) {
    if (readRefused(*chosen)) failure = kLocked;
    return false;
  }

  ClassList list;
  // The token is passed in, so a list that was already unlocked need not ask for the PIN again.
  // The updated token is kept even when the read fails.
  list.AccessPinToken = AccessPinToken;
  const ClassListRead read = ReadClassListFile(*chosen, list, LoadScrambleKey(m_ws.ports.settings),
                                               [this] { return AskAccessPin(m_ws); });
  AccessPinToken = list.AccessPinToken;
  switch (read) {
    case ClassListRead::Ok:
      break;
    case ClassListRead::Locked:
      failure = kLocked;
      return false;
    case ClassListRead::Cancelled:
      failure = QStringLiteral("Unable to Complete Validation ");
      return false;
    case ClassListRead::NotRecognized:
      failure = QStringLiteral("Not a Valid GRV or RCL File");
      return false;
  }
  ClassListCount = list.ClassListCount;
  // One extra item keeps the lists 1-based, as in the class list itself. Item 0 stays empty.
  ClassListIds.assign(size_t(ClassListCount) + 1, QString());
  ClassListUserIds.assign(size_t(ClassListCount) + 1, QString());
  for (int k = 1; k <= ClassListCount; ++k) {
    ClassListIds[size_t(k)] = list.ClassListIds[size_t(k)];
    const QString& email = list.ClassListEmails[size_t(k)];
    const qsizetype at = email.indexOf(u'@');
    // The user id is the part of the e-mail before "@". An address without "@", or one that starts
    // with it, is used whole.
    ClassListUserIds[size_t(k)] = at > 0 ? email.left(at) : email;
  }
  return true;
}

QString CsvImportForm::UserIdLookUp(const QString& userId) const {
  // This is a linear, case-sensitive search, and the first match wins.
  for (int k = 1; k <= ClassListCount; ++k)
    if (ClassListUserIds[size_t(k)] == userId) return ClassListIds[size_t(k)];
  return userId;
}

void CsvImportForm::Command1Click(int index) {
  // The answer is "count,token". The count is formatted with the pattern "##0".
  if (index == 0 && BuildVANTORLoadDAT())
    m_ws.common.Tag = formatPattern(CsvQuestions, QStringLiteral("##0")) + u',' + encodeField(AccessPinToken);
  else
    m_ws.common.Tag = kCancel;
}

std::optional<QString> CsvImportForm::buildRecord(QString& reason) const {
  const bool standard = SheetFormatName == QLatin1String("Standard");
  // The record starts all blanks. The fixed columns are 1..9 id, 10 "|", 11..13 section, 14 ":",
  // 15..17 exam code, 18 "*", 19 sheet digit and 20..25 "[    ]", with answers from 26.
  QString rec(standard ? kStandardRecordLength : kExtendedRecordLength, u' ');
  // A column the row does not reach gives nothing, like a column the header
  // does not name. The apostrophe the export puts before a field that a
  // spreadsheet would read as a formula is not part of the field.
  auto at = [this](int column) { return FromSpreadsheetText(cells.cell(column)); };
  const QString id = at(1);
  // A student number is padded to 9 digits, so "12345" becomes "000012345". A user id is replaced
  // by the class list's student number, or kept when it is not found. Either way it is cut to 9
  // characters.
  setCol(rec, 1, (IdHeader == kUserId ? UserIdLookUp(id) : LeadingZeros(id, 9)).left(9));
  setCol(rec, 10, QStringLiteral("|"));
  setCol(rec, 11, LeadingZeros(at(CsvColumns[2]), 3).left(3));
  setCol(rec, 14, QStringLiteral(":"));
  setCol(rec, 15, LeadingZeros(at(CsvColumns[3]), 3).left(3));
  setCol(rec, 18, QStringLiteral("*"));
  // Only the first character of the sheet number is kept.
  setCol(rec, 19, at(CsvColumns[4]).left(1));
  setCol(rec, 20, QStringLiteral("[    ]"));
  const int first = CsvColumns[5];
  // The answers are counted on this row, not from the header. A shorter row writes fewer answers,
  // and a longer one more, up to the format's capacity.
  const int answers = cells.CsvFieldCount - first + 1;
  const int capacity = standard ? kMaxQuestionsStandard : kMaxQuestionsExtended;
  if (answers > capacity) {
    reason = QString::number(answers) + QStringLiteral(" Answers, More than the ") + SheetFormatName +
             QStringLiteral(" Format Holds (") + QString::number(capacity) + u')';
    return std::nullopt;
  }
  for (int k = 1; k <= answers; ++k) {
    const QString cell = at(first - 1 + k);
    if (standard) {
      const auto letter = NumbersToLetters(cell);
      if (!letter) {
        reason = QStringLiteral("Answer") + signedForm(k) + QStringLiteral(" (") + cell +
                 QStringLiteral(") is a Number Beyond Any Choice");
        return std::nullopt;
      }
      // A kept text such as "AB" is cut to its first letter. An empty answer leaves the blank in
      // place.
      setCol(rec, 25 + k, letter->left(1));
    } else {
      // In the Extended format each question takes a block of kMaxChoices columns. Question k
      // starts at 26 + kMaxChoices*(k-1).
      setCol(rec, 26 + kMaxChoices * (k - 1), ExtendedFormat(cell));
    }
  }
  return rec;
}

bool CsvImportForm::BuildVANTORLoadDAT() {
  QFile in;
  QFile out;
  bool created = false;
  // Every failure says what it was; only a file this conversion created is
  // removed.
  auto abandon = [&](const QString& why) {
    in.close();
    out.close();
    if (created) QFile::remove(DatOutPath);
    busyCursor(m_ws, false);
    if (!why.isEmpty()) box(m_ws, why, vbOKOnly + vbExclamation);
    return false;
  };
  auto atLine = [](int lineNo, const QString& why) {
    return QStringLiteral("CSV Import Failed..Line") + signedForm(lineNo) + QStringLiteral(": ") + why;
  };
  if (!openPlainFile(in, CsvPath))
    return abandon(QStringLiteral("CSV Import Failed..") + (readRefused(CsvPath) ? kLocked : kUnexpected));
  // The same byte count as in Load. The line ends are detected once, for the whole file.
  qint64 left = CsvBytesLeft;
  SkipByteOrderMark(in, left);
  const CsvLineEnds ends = LineEndsOf(in, left);
  QString line;
  // The header line is skipped, but it is still checked for length, because the file may have
  // changed since Load read it.
  if (GetLine(in, left, line, ends) == CsvLineRead::TooLong) return abandon(atLine(1, trimBlanks(kTooLong)));
  if (!createExclusive(out, DatOutPath))
    return abandon(QStringLiteral("CSV Import Failed..Temporary DAT File Could Not be Created") + CrLf +
                   DatOutPath);
  created = true;
  busyCursor(m_ws, true);
  int rows = 0;
  // Line numbers count every physical line, including skipped empty ones, so messages match the
  // line a text editor shows.
  for (int lineNo = 2;; ++lineNo) {
    const CsvLineRead read = GetLine(in, left, line, ends);
    if (read == CsvLineRead::End) break;
    if (read == CsvLineRead::TooLong) return abandon(atLine(lineNo, trimBlanks(kTooLong)));
    // A line of nothing but separators is no student.
    if (isEmptyCsvRow(line)) continue;
    switch (MySplit(line, cells)) {
      case CsvSplit::Split:
        break;
      case CsvSplit::Malformed:
        return abandon(QStringLiteral("Bad CSV Record..Aborted") + CrLf + line);
      case CsvSplit::TooManyCells:
        return abandon(atLine(
            lineNo, QStringLiteral("More than ") + QString::number(kMaxCsvCells) + QStringLiteral(" Cells")));
    }
    // Spreadsheets write the empty rows of their used range with every cell
    // quoted: "","","" is no student either.
    if (allCellsEmpty(cells)) continue;
    QString reason;
    const auto rec = buildRecord(reason);
    if (!rec) return abandon(atLine(lineNo, reason));
    // Each sheet line ends with CR LF. toLatin1 writes '?' for any character outside Latin-1.
    const QByteArray bytes = rec->toLatin1() + "\r\n";
    // A short write ends the conversion, and the partial file is removed.
    if (out.write(bytes) != bytes.size())
      return abandon(QStringLiteral("CSV Import Failed..") + out.errorString());
    ++rows;
  }
  // Nothing to load: said here, while the open file is still open.
  if (rows == 0) return abandon(QStringLiteral("CSV Import Failed..No Student Rows after the Header"));
  in.close();
  // Both the flush result and the device error are checked, so a failure while writing out
  // buffered data still counts.
  const bool written = out.flush();
  out.close();
  if (!written || out.error() != QFileDevice::NoError)
    return abandon(QStringLiteral("CSV Import Failed..") + out.errorString());
  busyCursor(m_ws, false);
  return true;
}
