#include "exam/datloader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <optional>

#include "common/currentfolder.h"
#include "common/durablefile.h"
#include "common/mailsettings.h"
#include "common/messages.h"
#include "common/tempfiles.h"
#include "common/textutil.h"
#include "exam/answerkeys.h"
#include "exam/marking.h"
#include "exam/optiongrid.h"
#include "exam/options.h"
#include "exam/sheetrecord.h"

namespace {

const QByteArray kOptionsHeader("Vantorima Options");
// What some Windows editors put before the first line.
const QByteArray kByteOrderMark("\xEF\xBB\xBF");
// Longest line the loader holds; any sheet line is far shorter.
constexpr qint64 kMaxLineLength = 4096;

// n in `width` digits with leading zeros (n below 10^width, as here).
void writeDigits(char* at, int n, int width) {
  for (int i = width - 1; i >= 0; --i, n /= 10) at[i] = char('0' + n % 10);
}

// The list texts of a load, made in a few shared blocks instead of two
// small allocations per sheet. Each text is a QString of its own that shares
// its block (so it copies itself on its first change, as any shared string
// does); a block is freed with the last text that uses it.
class ListTexts {
 public:
  ListTexts() = default;
  ListTexts(const ListTexts&) = delete;
  ListTexts& operator=(const ListTexts&) = delete;
  ~ListTexts() { releaseUnused(); }

  // The Latin-1 bytes widened, ended by a zero as every QString is.
  QString make(const char* from, int n) {
    if (!m_block.d_ptr() || m_used + n + 1 > kBlockChars) newBlock();
    char16_t* to = m_block.data() + m_used;
    for (int i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(from[i]);
    to[n] = u'\0';
    m_used += n + 1;
    --m_unused;  // the text takes one of the references held for it
    return QString(QString::DataPointer(m_block.d_ptr(), to, n));
  }

 private:
  // A block's references are taken all at once, one for each text it could
  // hold (each takes a character at least): an atomic count per text would
  // be a fence after every sheet's stores.
  void newBlock() {
    releaseUnused();
    m_block = QString::DataPointer(QTypedArrayData<char16_t>::allocate(kBlockChars));
    m_block.d_ptr()->ref_.fetchAndAddRelaxed(int(kBlockChars));
    m_unused = int(kBlockChars);
    m_used = 0;
  }
  // m_block keeps its own reference, so the count never reaches zero here.
  void releaseUnused() {
    if (m_block.d_ptr() && m_unused > 0) m_block.d_ptr()->ref_.fetchAndSubRelaxed(m_unused);
    m_unused = 0;
  }

  static constexpr qsizetype kBlockChars = 4096;
  QString::DataPointer m_block;  // holds one reference of its own
  qsizetype m_used = 0;
  int m_unused = 0;  // references taken for texts not yet made
};

int box(ExamWorkspace& ws, const QString& text, int style) {
  return ws.ports.prompter ? ws.ports.prompter->msgBox(text, style, ws.common.AppTitle) : int(vbCancel);
}

// The folder part of the open file's path, or the whole path when it names
// no existing file ("NewDAT" puts the reject file in the current folder).
QString rejectPrefix(const QString& datPath, bool isFile) {
  if (!isFile) return datPath;
  return datPath.left(datPath.lastIndexOf(QLatin1Char('/')) + 1);
}

// Anything at the name, a link that leads nowhere included: one lstat.
bool nameTaken(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Streams fname into fixedPath with every line end (LF, CR or CR LF) as CR LF.
bool writeRepaired(const QString& fname, const QString& fixedPath) {
  QFile in;
  if (!openPlainFile(in, fname)) return false;
  if (nameTaken(fixedPath) && !QFile::remove(fixedPath)) return false;
  QFile out(fixedPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  out.setPermissions(QFileInfo(fname).permissions());
  bool prevCr = false;
  QByteArray converted;
  for (;;) {
    const QByteArray chunk = in.read(1 << 16);
    if (chunk.isEmpty()) {
      if (in.error() != QFileDevice::NoError) return false;
      break;
    }
    converted.clear();
    converted.reserve(chunk.size() + chunk.size() / 8 + 16);
    for (const char c : chunk) {
      if (c == '\r') {
        converted.append("\r\n", 2);
        prevCr = true;
      } else if (c == '\n') {
        if (!prevCr) converted.append("\r\n", 2);
        prevCr = false;
      } else {
        converted.append(c);
        prevCr = false;
      }
    }
    if (out.write(converted) != converted.size()) return false;
  }
  if (!out.flush() || ::fsync(out.handle()) != 0) return false;
  out.close();
  return out.error() == QFileDevice::NoError;
}

// One run of LoadDAT. SheetCount keeps the loader's meaning while it runs:
// the zero-based position of the last sheet entered, -1 before the first.
class DatLoad {
 public:
  DatLoad(ExamWorkspace& ws, bool insert)
      : m_ws(ws),
        m_insert(insert),
        m_in(kMaxLineLength),
        m_source(insert ? ws.common.InsertDatPath : ws.common.DatPath) {}

  bool run() {
    if (m_insert) m_before = m_ws.sheets;

    // Source, first line, and the line-feed repair.
    m_in.keepDigest(!m_insert);
    if (!m_in.open(m_source))
      return fatal(isOtherThanAFile(m_source) ? m_source + QStringLiteral(" is not a regular file")
                                              : QString());
    // A save of this file that was killed left its temporary beside it.
    removeLeftoverTemporaries(QFileInfo(m_source).absolutePath());
    QByteArrayView first;
    if (!m_in.readLineView(first)) return fatal();
    if (m_in.bareLineFeed()) {
      // The repair renames the file it is offered: only what reads as a DAT
      // file is offered it, never a system file named by mistake.
      if (!sheetsAmongFirstLines(first)) return fatal();
      if (ConvertLineFeedOnlyFiles(m_ws, m_in, m_source) == 0) return fatal();
      if (!m_in.open(m_source) || !m_in.readLineView(first)) return fatal();
    }
    m_byteOrderMark = first.startsWith(kByteOrderMark);
    const qsizetype firstLength = first.size() - (m_byteOrderMark ? kByteOrderMark.size() : 0);

    // Format.
    if (!m_insert) {
      if (firstLength <= kStandardRecordLength)
        MultChoiceType(m_ws, 0);
      else if (firstLength >= kExtendedRecordLength)
        MultChoiceType(m_ws, 1);
      // An open replaces any work file that a caller left behind.
      if (m_ws.workFile.isOpen()) {
        m_ws.workFile.remove();
        m_ws.current.WorkFilePath.clear();
      }
      RebuildBlankSheetTemplate(m_ws);
    } else if (firstLength != m_ws.current.BlankSheetTemplate.size()) {
      GeneralMessage(m_ws, QStringLiteral("Fatal Insert Sheets...file is not compatible"));
      return false;
    }

    PleaseWait(m_ws, QStringLiteral("Loading..."), true, 0, kMaxSheets);

    if (!makeFiles()) {
      PleaseWait(m_ws, QString(), false, 0, 0);
      GeneralMessage(m_ws, !m_insert && TempFolder().isEmpty()
                               ? TempFolderRefusal()
                               : QStringLiteral("DAT Work or ERR File Creation Failure"));
      if (!m_insert) m_ws.common.DatPath.clear();
      return false;
    }
    // The source stays open: the sheets are read from its first line again.
    if (!m_in.rewind()) return fatal();

    // The list.
    SheetTable& t = m_ws.sheets;
    if (!m_insert || t.SheetCount < 0) {
      t.Combo1[0].clear();
      t.Combo1[1].clear();
      std::fill(t.SheetFlags.begin(), t.SheetFlags.end(), 0);
      t.FlagsInUse = false;
    }
    t.Combo1[0].items.reserve(kMaxSheets);
    t.Combo1[1].items.reserve(kMaxSheets);
    t.SheetCount = (!m_insert || t.SheetCount <= 0) ? -1 : t.SheetCount - 1;
    m_lastRecord = m_insert ? NextFreeRecord(t, t.SheetCount) - 1 : 0;

    QByteArrayView line;
    bool firstLine = true;
    while (m_in.readLineView(line)) {
      if (m_in.overlong()) return fatal();
      if (firstLine && m_byteOrderMark) line = line.sliced(kByteOrderMark.size());
      firstLine = false;
      if (!line.isEmpty() && line[0] == 'V' && line.startsWith(kOptionsHeader)) {
        const Outcome o = optionsHeader(QString::fromLatin1(line));
        if (o == Outcome::Fatal) return fatal();
        if (o == Outcome::Incompatible) return incompatible();
        break;
      }
      if (!sheetLine(line)) return fatal();
    }
    if (m_in.error()) return fatal();

    return finish();
  }

 private:
  enum class Outcome { Done, Fatal, Incompatible };

  bool makeFiles() {
    // An open reads the DAT file itself: the reader knows what it is.
    const bool datIsFile = m_insert ? QFileInfo(m_ws.common.DatPath).isFile() : m_in.isPlainFile();
    const QString prefix = rejectPrefix(m_ws.common.DatPath, datIsFile);
    const QString folder = m_insert ? QString() : TempFolder();
    if (!m_insert && folder.isEmpty()) return false;
    const QString stem = folder + QLatin1Char('/');
    for (int n = 1; n <= kWorkNameAttempts; ++n) {
      const QString name = workNameStem(n);
      const QString err = prefix + name + QStringLiteral(".err");
      if (nameTaken(inCurrentFolder(err))) continue;
      QString work;
      if (!m_insert) {
        // Made exclusively, so a taken name (or one taken since the test of
        // the reject name) gives way to the next number.
        work = stem + name + QStringLiteral(".tmp");
        if (!m_ws.workFile.create(work, m_ws.current.WorkRecordLength)) continue;
      }
      // The reject file itself is made with the first rejected line: most
      // loads reject nothing.
      m_rejectPath = err;
      m_rejectPrefix = prefix;
      m_rejectNumber = n;
      if (!m_insert) m_ws.current.WorkFilePath = work;
      return true;
    }
    return false;
  }

  Outcome optionsHeader(const QString& header) {
    if (!m_insert && header.contains(QLatin1String("Flags")) && m_ws.sheets.SheetCount >= 0)
      m_ws.sheets.FlagsInUse = true;
    int want = -1;
    if (header.contains(QLatin1String("Standard"))) {
      if (!m_ws.options.standard()) want = 0;
    } else if (header.contains(QLatin1String("Extended"))) {
      if (m_ws.options.standard()) want = 1;
    }
    if (want >= 0) {
      // Sheets already read were checked against the other format.
      if (m_insert) return Outcome::Incompatible;
      if (m_ws.sheets.SheetCount >= 0 || !switchFormat(want)) return Outcome::Fatal;
    }
    if (m_insert) return Outcome::Done;
    // A block that cannot be read costs its options, never the sheets: they
    // stay under the default options, with the key of the key line (if any)
    // and the flags the header announced.
    const QString keyLineKey = m_ws.keys.AnswerKeys[1];
    const int keyLineCount = m_ws.options.QuestionCount;
    const bool flagsInUse = m_ws.sheets.FlagsInUse;
    // The reset of a block that cannot be read clears the flags too.
    const auto flags = m_ws.sheets.SheetFlags;
    if (!LoadOPT(m_ws, m_in, header, &m_block)) {
      m_blockFailedAt = m_ws.sheets.SheetCount;
      m_ws.options.SectionCodeMin = 1;
      m_ws.options.SectionCodeMax = 999;
      m_ws.keys.AnswerKeys[1] = keyLineKey;
      m_ws.options.QuestionCount = keyLineCount;
      m_ws.sheets.SheetFlags = flags;
      m_ws.sheets.FlagsInUse = flagsInUse;
      return Outcome::Done;
    }
    m_optionsRead = true;
    return Outcome::Done;
  }

  // After the summary: what became of an odd or unreadable block.
  QString blockMessage() const {
    if (m_block.failedLine > 0)
      return fatalText(m_blockFailedAt) + CrLf + unreadableBlockLine(m_block.failedLine);
    return replacedValuesMessage(m_block);
  }

  static QString fatalText(int record) {
    return QStringLiteral("Fatal DAT File Load Error..record") + signedForm(record);
  }

  // The format switch empties the workspace and drops the work file; the load
  // goes on in a fresh work file of the new record length under the same name.
  bool switchFormat(int index) {
    const QString workPath = m_ws.current.WorkFilePath;
    MultChoiceType(m_ws, index);
    if (m_ws.options.standard() != (index == 0)) return false;
    m_ws.workFile.remove();
    if (QFile::exists(workPath)) QFile::remove(workPath);
    RebuildBlankSheetTemplate(m_ws);
    m_ws.sheets.SheetCount = -1;
    m_lastRecord = 0;
    if (!m_ws.workFile.create(workPath, m_ws.current.WorkRecordLength)) {
      m_ws.current.WorkFilePath.clear();
      return false;
    }
    m_ws.current.WorkFilePath = workPath;
    return true;
  }

  // False only for the fatal cases. A sheet is built upper-cased and filled
  // with blanks to its length, from the Latin-1 bytes read, straight in the
  // work file's room for the next record (in m_rec where there is none); a
  // student's sheet is then committed there, a key line is not.
  bool sheetLine(QByteArrayView line) {
    if (!hasSheetLayout(line)) return line.isEmpty() || reject(line);
    const int length = sheetLength(m_ws.options.format);
    if (line.size() > length) return false;
    char* d =
        m_ws.workFile.recordLength() - 2 >= length ? m_ws.workFile.recordRoom(m_lastRecord + 1) : nullptr;
    const bool inRoom = d != nullptr;
    if (!inRoom) {
      // A format switch by an options header comes before any sheet.
      if (m_rec.size() != length) m_rec.resize(length);
      d = m_rec.data();
    }
    upperLatin1Copy(d, line.data(), line.size());
    if (line.size() < length) std::memset(d + line.size(), ' ', size_t(length - line.size()));

    const int flagAt = sheetcols::kFlag - 1;
    const int flag = d[flagAt] == '1' ? 1 : 0;
    d[flagAt] = ' ';

    // Fixed-size compares, which the compiler turns into a few loads.
    if (std::memcmp(d, "BL?", 3) != 0 && !isNineDigitNumber(QByteArrayView(d, sheetcols::kStudentLength))) {
      if (std::memcmp(d, "         ", sheetcols::kStudentLength) == 0) {
        std::memcpy(d, "BL?", 3);
        writeDigits(d + 3, m_ws.sheets.SheetCount + 2, sheetcols::kStudentLength - 3);
      } else {
        std::memcpy(d, "BL?", 3);
      }
    }
    if (std::memcmp(d, "999999999", sheetcols::kStudentLength) == 0) return answerKey(d, length);
    return studentSheet(d, length, flag, inRoom);
  }

  bool answerKey(char* d, int length) {
    ++m_keyLines;
    if (m_insert || m_keyLines > 1) return reject(QByteArrayView(d, length));
    std::memcpy(d + sheetcols::kExamCode - 1, "   ", sheetcols::kExamCodeLength);
    QString key = QString::fromLatin1(d, length);
    m_ws.options.QuestionCount =
        m_ws.options.standard() ? int(trimRightBlanks(key).size()) - sheetcols::kHeadLength : Estimate(key);
    const bool multiple = key.contains(QLatin1Char('?'));
    if (multiple) key.replace(QLatin1Char('?'), QLatin1Char(' '));
    m_ws.keys.AnswerKeys[1] = key;
    if (multiple)
      GeneralMessage(m_ws,
                     QStringLiteral("Error..Multiple marks detected on Answer Key, these will be blanked"));
    return true;
  }

  bool studentSheet(char* d, int length, int flag, bool inRoom) {
    SheetTable& t = m_ws.sheets;
    if (t.SheetCount >= kMaxSheets - 1) {
      m_overLimit = true;
      return false;
    }
    const int p = ++t.SheetCount;
    t.Combo1[0].add(m_texts.make(d, sheetcols::kStudentLength));
    const int record = ++m_lastRecord;
    t.SheetOrder[size_t(p)] = record;
    t.SheetFlags[size_t(p)] = flag;
    char* serial = d + sheetcols::kSerial - 1;
    if (std::memcmp(serial, "    ", sheetcols::kSerialLength) == 0)
      writeDigits(serial, p + 1, sheetcols::kSerialLength);
    t.Combo1[1].add(m_texts.make(serial, sheetcols::kSerialLength));
    ++m_loaded;
    // Written before the progress is shown: nothing may reach the file between.
    const bool written =
        inRoom ? m_ws.workFile.commitRecord(length) : m_ws.workFile.writeRecord(record, d, length);
    if (m_ws.ports.progress) m_ws.ports.progress->setValue(p);
    return written;
  }

  // Made exclusively; a name taken since the files were chosen gives way to
  // the next free number, as the choice itself does.
  bool openReject() {
    for (int n = m_rejectNumber; n <= kWorkNameAttempts; ++n) {
      const QString err =
          n == m_rejectNumber ? m_rejectPath : m_rejectPrefix + workNameStem(n) + QStringLiteral(".err");
      const QString file = inCurrentFolder(err);
      if (nameTaken(file) || !createExclusive(m_reject, file)) continue;
      m_rejectPath = err;
      return true;
    }
    return false;
  }

  bool reject(QByteArrayView bytes) {
    ++m_rejected;
    if (!m_reject.isOpen() && !openReject()) return false;
    return m_reject.write(bytes.data(), bytes.size()) == bytes.size() && m_reject.write("\r\n", 2) == 2;
  }

  // Closes the reject file, deleting it when it holds nothing (or always).
  bool closeReject(bool deleteAlways) {
    if (!m_reject.isOpen()) return true;
    const bool ok = m_reject.flush();
    m_reject.close();
    if (deleteAlways || m_rejected == 0) QFile::remove(m_reject.fileName());
    return ok;
  }

  bool hasMasterKey() const {
    if (!m_insert) return m_keyLines > 0;
    const QString& key = m_ws.keys.AnswerKeys[1];
    return !trimBlanks(key).isEmpty() && key != m_ws.current.BlankSheetTemplate;
  }

  bool finish() {
    SheetTable& t = m_ws.sheets;
    if (!hasMasterKey() && t.SheetCount < 0 && !m_optionsRead) return fatal();
    if (!m_ws.workFile.flush()) return fatal();
    // The stamp is of the bytes just loaded (a change made while they were
    // read counts as one): the file is not read a second time.
    ContentDigest loaded;
    if (!m_insert)
      m_found = m_in.digestToEnd(loaded) ? FileStamp::ofBytes(m_source, m_in.handle(), loaded)
                                         : FileStamp::of(m_source);
    m_in.close();
    if (!closeReject(false)) return fatal();

    if (!m_insert) {
      m_ws.common.DatFound = m_found;
      if (!t.FlagsInUse) std::fill(t.SheetFlags.begin(), t.SheetFlags.end(), 0);
      CalcPerfect(m_ws);
      if (m_ws.options.QuestionCount > 0) {
        auto& item = m_ws.menus[QStringLiteral("SetMapQuestions")];
        item.caption = QStringLiteral("Number of Questions") + signedForm(m_ws.options.QuestionCount);
        item.checked = true;
        m_ws.options.questionCountChecked = true;
        BuildOffQues(m_ws);
      }
    }

    ++t.SheetCount;
    if (t.SheetCount > 0) {
      t.Combo1[0].index = 0;
      t.Combo1[1].index = 0;
      callHook(m_ws.hooks.Combo1Click);
      callHook(m_ws.hooks.UpdateCounter, 1);
    }
    PleaseWait(m_ws, QString(), false, 0, 0);

    const QString gap = CrLf + CrLf;
    QString summary;
    summary.reserve(320 + m_rejectPath.size() + t.LoadSummaryText.size());  // built in one buffer
    summary += signedForm(m_insert ? m_loaded : t.SheetCount) + QStringLiteral(" Scan Sheets Loaded") + gap;
    if (!m_insert) {
      summary += m_optionsRead ? QStringLiteral(" Note: Associated Options Detected and Loaded")
                               : QStringLiteral(" Note: System Default Marking Options in Effect");
      summary += gap;
      if (!m_optionsRead) {
        if (m_keyLines == 0) summary += QStringLiteral("Answer Sheet Missing") + gap;
        if (m_keyLines >= 2)
          summary += QStringLiteral("Multiple Answer Sheets Rejected..first retained") + gap;
      }
      if (m_optionsRead || m_keyLines == 1)
        summary += QStringLiteral("One Answer Sheet Loaded") + signedForm(m_ws.options.QuestionCount) +
                   QStringLiteral(" Questions Detected") + gap;
    }
    if (m_rejected > 0)
      summary += signedForm(m_rejected) + QStringLiteral(" Rejected Scan Sheets placed in") + gap +
                 m_rejectPath + gap;
    callHook(m_ws.hooks.Command2Common, 5);
    summary += t.LoadSummaryText;
    GeneralMessage(m_ws, summary);
    if (const QString block = blockMessage(); !block.isEmpty()) GeneralMessage(m_ws, block);

    t.LoadSummaryText.clear();
    if (t.SheetCount == 0) t.SheetCount = -1;
    m_ws.common.DatModified = m_insert;
    m_ws.common.SheetEdited = m_insert;
    m_ws.common.StatsStale = true;

    if (m_rejected > 0) {
      const int answer = box(m_ws,
                             signedForm(m_rejected) + QStringLiteral(" Rejected Scan Sheets were placed in") +
                                 gap + m_rejectPath + gap + QStringLiteral("View These Now?"),
                             vbYesNo);
      if (answer == vbYes && m_ws.ports.shell) {
        // Shown in the program's own window: it needs no viewer from the desktop.
        const QString full = inCurrentFolder(m_rejectPath);
        if (!m_ws.ports.shell->showText(full)) FileNotFound(m_ws, full);
      }
    }
    return true;
  }

  // Puts the open file's list back as it was before an insert. Records that
  // the insert appended lie past every listed record and stay unused.
  void restoreList() {
    if (!m_before) return;
    const quint64 rev0 = m_ws.sheets.Combo1[0].rev, rev1 = m_ws.sheets.Combo1[1].rev;
    m_ws.sheets = std::move(*m_before);
    m_ws.sheets.Combo1[0].rev = std::max(rev0, m_ws.sheets.Combo1[0].rev) + 1;
    m_ws.sheets.Combo1[1].rev = std::max(rev1, m_ws.sheets.Combo1[1].rev) + 1;
    m_ws.workFile.flush();
  }

  // Something is at the name, but not a file the loader reads (a pipe, a
  // device, a folder).
  static bool isOtherThanAFile(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
  }

  // Whether one of the first lines, the line already read included, is a
  // sheet line or the options header by the load's own test. Reads on
  // from the source, which the caller opens again before the load.
  bool sheetsAmongFirstLines(QByteArrayView first) {
    constexpr int kLines = 10;
    const auto readsAsDat = [](QByteArrayView line) {
      return hasSheetLayout(line) || line.startsWith(kOptionsHeader);
    };
    if (first.startsWith(kByteOrderMark)) first = first.sliced(kByteOrderMark.size());
    if (readsAsDat(first)) return true;
    QByteArrayView line;
    for (int i = 1; i < kLines && m_in.readLineView(line); ++i)
      if (readsAsDat(line)) return true;
    return false;
  }

  // `reason`, when given, is a line of its own under the fatal error.
  bool fatal(const QString& reason = QString()) {
    QString text = fatalText(m_ws.sheets.SheetCount);
    if (!reason.isEmpty()) text += CrLf + reason;
    if (m_block.failedLine > 0) text += CrLf + unreadableBlockLine(m_block.failedLine);
    if (m_overLimit)
      text += CrLf + QStringLiteral("DAT file is limited to") + signedForm(kMaxSheets) +
              QStringLiteral(" Sheets");
    GeneralMessage(m_ws, text);
    PleaseWait(m_ws, QString(), false, 0, 0);
    m_in.close();
    // The summary that would name the reject file is never shown.
    closeReject(true);
    if (m_insert) {
      restoreList();
    } else {
      // Nothing half-loaded stays, and no later save can write over the file.
      DATreset(m_ws);
      m_ws.common.DatPath.clear();
    }
    m_ws.sheets.LoadSummaryText.clear();
    return false;
  }

  bool incompatible() {
    PleaseWait(m_ws, QString(), false, 0, 0);
    m_in.close();
    closeReject(true);
    restoreList();
    GeneralMessage(m_ws, QStringLiteral("Fatal Insert Sheets...file is not compatible"));
    return false;
  }

  ExamWorkspace& m_ws;
  const bool m_insert;
  LineReader m_in;
  FileStamp m_found;  // the opened file as it was read
  const QString m_source;
  std::optional<SheetTable> m_before;  // an insert's list as it was
  QFile m_reject;
  QByteArray m_rec;  // a sheet being built where the work file has no room for it
  ListTexts m_texts;
  QString m_rejectPath, m_rejectPrefix;
  int m_rejectNumber = 1;  // the number of m_rejectPath
  int m_rejected = 0;
  int m_keyLines = 0;
  int m_loaded = 0;
  int m_lastRecord = 0;
  bool m_optionsRead = false;
  bool m_overLimit = false;
  bool m_byteOrderMark = false;
  OptionsBlockReport m_block;
  int m_blockFailedAt = -1;  // sheets read when the options block failed: the record its message names
};

}  // namespace

bool LoadDAT(ExamWorkspace& ws, bool addsheets) {
  return DatLoad(ws, addsheets).run();
}

int ConvertLineFeedOnlyFiles(ExamWorkspace& ws, LineReader& source, const QString& fname) {
  const int answer = box(ws,
                         QStringLiteral("Unexpected Record Terminators") + CrLf + CrLf +
                             QStringLiteral("Would you like Vantorima to attempt repair of file?"),
                         vbYesNo + vbCritical);
  source.close();
  if (answer != vbYes) {
    box(ws, QStringLiteral("Vantorima Unable to Complete Request"), vbCritical);
    return 0;
  }
  const QString fixedPath = fname + QStringLiteral(".fixed");
  const QString problemPath = fname + QStringLiteral(".problem");
  if (nameTaken(problemPath)) return 0;
  if (!writeRepaired(fname, fixedPath)) {
    QFile::remove(fixedPath);
    return 0;
  }
  if (!QFile::rename(fname, problemPath)) {
    QFile::remove(fixedPath);
    return 0;
  }
  if (!QFile::rename(fixedPath, fname)) {
    QFile::rename(problemPath, fname);
    QFile::remove(fixedPath);
    return 0;
  }
  // Both names are on the medium before the repaired file is read.
  if (QString error; !syncFileAndFolder(fname, error)) return 0;
  box(ws, QStringLiteral("Original Contents Retained in: ") + CrLf + CrLf + problemPath, vbInformation);
  return 1;
}

int Estimate(const QString& keyRecord) {
  for (int q = kMaxQuestionsExtended; q >= 1; --q)
    if (!trimBlanks(extendedAnswer(keyRecord, q)).isEmpty()) return q;
  return 0;
}

void DATreset(ExamWorkspace& ws) {
  RebuildBlankSheetTemplate(ws);
  if (ws.menus.find(QStringLiteral("LastUsedDAT_1")))
    ws.menus[QStringLiteral("LastUsedDAT_1")].checked = false;
  const QString workPath = ws.current.WorkFilePath;
  // An open work file is deleted only while its name is still its own.
  const bool held = ws.workFile.isOpen();
  ws.workFile.remove();
  if (!held && !workPath.isEmpty() && QFile::exists(workPath)) QFile::remove(workPath);
  ws.current.WorkFilePath.clear();
  ws.options.SectionCodeMin = 1;
  ws.options.SectionCodeMax = 999;
  OPTreset(ws);
  // A table still open in the grid editor belongs to the file being closed:
  // close it uncommitted, so its OK can never write into the next file's options.
  if (ws.grid.Frame3.visible) {
    ws.grid.Frame3.visible = false;
    setOptionsMenuEnabled(ws, true);
  }
  SheetTable& t = ws.sheets;
  t.SheetCount = -1;
  ws.common.SheetEdited = false;
  ws.common.DatModified = false;
  ws.score.NumCorrect = 0;
  ws.score.NumIncorrect = 0;
  ws.main.controls.Label5.caption.clear();
  ws.score.AnalysisStatus.fill(0);
  ws.score.AnswerStatus.fill(0);
  t.Combo1[0].clear();
  t.Combo1[1].clear();
  SetMailDefaults(ws);
  ws.main.SheetPage = 0;
  callHook(ws.hooks.HideFrame6);
  callHook(ws.hooks.views, 0);
  callHook(ws.hooks.RefreshScreen);
}

bool UnLoadSheet(ExamWorkspace& ws) {
  bool ok = true;
  if (ws.common.SheetEdited && !ws.current.CurrentRecord.startsWith(kKeyStudentNumber))
    ok = ws.workFile.writeRecord(ws.current.CurrentRecordNo, ws.current.CurrentRecord);
  ws.common.SheetEdited = false;
  return ok;
}

bool isDATempty(ExamWorkspace& ws) {
  if (ws.sheets.SheetCount >= 0) return false;
  GeneralMessage(ws, QStringLiteral("Empty..Use File Menu to open an existing file of") + CrLf +
                         QStringLiteral("scanned exams or click New to create one interactively"));
  return true;
}

int NextFreeRecord(const SheetTable& sheets, int lastPosition) {
  int highest = 0;
  const int last = std::min(lastPosition, int(sheets.SheetOrder.size()) - 1);
  for (int p = 0; p <= last; ++p) highest = std::max(highest, sheets.SheetOrder[size_t(p)]);
  return highest + 1;
}
