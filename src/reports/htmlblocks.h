#pragma once
// The reusable pieces of the HTML result pages and mails: the class
// statistics table and one student's coloured answers. Each block writes its
// lines into an HtmlOut that the caller has opened and still owns; a block
// never opens, closes or commits anything and never marks a sheet.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "common/workspace.h"

// Lines of an HTML page going to one open device as Latin-1 bytes, each
// ended by CR LF. Texts from data reach a page through htmlText, so what
// the pages hold is ASCII. After the first failed write every later write is skipped
// and failed() stays true, so a caller may write a whole block and check
// once.
class HtmlOut {
 public:
  explicit HtmlOut(QIODevice& device) : m_device(device) {}
  // The text and CR LF.
  void line(const QString& text);
  // The text alone, no line end.
  void text(const QString& text);
  // Raw bytes, as they stand.
  void bytes(const QByteArray& data);
  bool failed() const;
  // The device's own description of the failure; empty while none.
  QString errorString() const;
  QIODevice& device() { return m_device; }

 private:
  QIODevice& m_device;
  bool m_failed = false;
};

// The fourteen class statistics (StatValues with StatLabels and StatFormats)
// as a one-column table of bold, centred cells; a mode or skew of -9999
// reads "multi" or "n/a".
void HTMLstats(const ExamWorkspace& ws, HtmlOut& out);

// How an answers block leaves its colour tags. Open: each colour switches
// to the next and none is closed, as the pages and mails of one student have
// always been written. Closed: every tag the block opens is closed within it,
// so a page of many blocks never nests one block inside the tags of the
// blocks before it (browsers stop nesting elements a few hundred deep).
enum class BlockTags { Open, Closed };

// One student's result line, the question rulers and the answers in
// preformatted text, each answer blue when right, red when wrong and black
// when blank or unkeyed. `sheet` is the sheet just marked, so ws.score
// belongs to it. With substitute123456789 the result line shows
// "****56789" instead of the sheet's own student number; otherwise "****"
// and the number's last five characters: the first four never appear.
void HTMLanswers(const ExamWorkspace& ws, HtmlOut& out, const QString& sheet, bool substitute123456789,
                 BlockTags tags = BlockTags::Open);
// The same for the sheet in the marking buffer (CurrentRecord).
inline void HTMLanswers(const ExamWorkspace& ws, HtmlOut& out, bool substitute123456789,
                        BlockTags tags = BlockTags::Open) {
  HTMLanswers(ws, out, ws.current.CurrentRecord, substitute123456789, tags);
}
