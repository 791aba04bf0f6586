#pragma once
// Answer-key listings: the master key as exam code 000 and, while exam
// mapping is on, the key of every mapped version 111 to 999 as that
// version's students see it, with weights, alternates and the bonus and
// "off" tags. Written as HTML tables (post-it pages, result mails) or
// printed after the option settings.

#include <QByteArray>
#include <memory>

#include "common/workspace.h"

class PrintJob;

// A master answer or alternate of question q in version m's letters (m 1
// to 9) through the inverse of the active choice map. Standard: the first
// letter is translated and the rest (a weight in brackets) kept; a blank,
// empty or unmapped text gives a single blank. Extended: the letters land
// in A-T order, followed by the text from its first "(".
QString CHalter(const ExamWorkspace& ws, const QString& text, int q, int m);

// The HTML tables of the listed codes appended to `out` as Latin-1 bytes
// with CR LF line ends. `which` -1 lists every code, 0 to 9 only code
// 111 x which. Nothing is written while the master key is empty.
void AnswerKeyTable(ExamWorkspace& ws, int which, QByteArray& out);

// The printed listing on the print job that the caller has begun (landscape),
// each code on a new page under its own head. `progress` is the progress
// bar's value, advanced once for every code visited. The document is left
// open for the caller to end.
void AnswerKeyListing(ExamWorkspace& ws, PrintJob& job, int which, int& progress);

// The listing by request text: "html" appends the tables to `html`, "paper"
// prints on `job`; any other request lists nothing.
void PAPERorHTMLanskeys(ExamWorkspace& ws, const QString& request, int which, QByteArray& html);
void PAPERorHTMLanskeys(ExamWorkspace& ws, const QString& request, int which, PrintJob& job, int& progress);

// The preview's print pass (GridMode "printoptions", DisplayOptions) run for
// the lifetime of this object. While the options frame is open on screen
// (a table being edited or the preview) the grid and GridMode are put back
// as they were when the object goes, so printing never replaces what the
// user has open.
class OptionGridPrintPass {
 public:
  explicit OptionGridPrintPass(ExamWorkspace& ws);
  ~OptionGridPrintPass();
  OptionGridPrintPass(const OptionGridPrintPass&) = delete;
  OptionGridPrintPass& operator=(const OptionGridPrintPass&) = delete;

 private:
  ExamWorkspace& m_ws;
  std::unique_ptr<OptionGridEditor> m_saved;
  QString m_savedMode;
};
