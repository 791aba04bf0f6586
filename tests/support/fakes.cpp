/*
 * Implements the scripted prompter: each prompt takes the next queued answer from its own queue,
 * or falls back to Cancel or an empty result and marks the line UNSCRIPTED when that queue is
 * empty. It then writes one escaped transcript line through emitLine and returns the answer.
 */
#include "fakes.h"

// Escapes each character by itself, so a multi-line message stays on one transcript line; for
// example, `say "hi"` followed by a newline becomes `say \"hi\"\n`.
QString transcriptEscape(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    switch (c.unicode()) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void ScriptedPrompter::emitLine(const QString& line) {
  // The path filter runs before storing, so the transcript and onLine both see the same rewritten
  // line.
  QString l = pathFilter ? pathFilter(line) : line;
  transcript << l;
  if (onLine) onLine(l);
}

int ScriptedPrompter::msgBox(const QString& text, int style, const QString& title) {
  messages << text;
  // Only the low three bits choose the buttons; for example, style 33 gives 1.
  const int buttons = style & 7;
  int answer = vbOK;
  bool unscripted = false;
  // Only a box that asks a question takes a queued answer; an OK-only box returns vbOK and leaves
  // the queue alone.
  if (buttons != vbOKOnly) {
    if (!m_answers.empty()) {
      answer = m_answers.front();
      m_answers.pop_front();
    } else {
      answer = vbCancel;
      // A Yes/No box has no Cancel; closing it is still answered Cancel.
      unscripted = true;
    }
  }
  // One arg() for all: a "%2" inside the text (an escaped path) is not a place marker.
  emitLine(QStringLiteral("MSGBOX style=%1 title=\"%2\" text=\"%3\" -> %4%5")
               .arg(QString::number(style), transcriptEscape(title), transcriptEscape(text),
                    QString::number(answer), unscripted ? QStringLiteral(" UNSCRIPTED") : QString()));
  return answer;
}

QString ScriptedPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  QString result;
  bool unscripted = false;
  if (!m_inputs.empty()) {
    // An inputCancel entry is still popped, and it leaves the result empty.
    if (m_inputs.front().first) result = m_inputs.front().second;
    m_inputs.pop_front();
  } else {
    unscripted = true;
  }
  emitLine(QStringLiteral("INPUT title=\"%1\" prompt=\"%2\" default=\"%3\" -> \"%4\"%5")
               .arg(transcriptEscape(title), transcriptEscape(prompt), transcriptEscape(defaultText),
                    transcriptEscape(result), unscripted ? " UNSCRIPTED" : ""));
  return result;
}

std::optional<QString> ScriptedPrompter::fileDialog(const char* kind, const FileDialogRequest& req) {
  std::optional<QString> result;
  bool unscripted = false;
  if (!m_files.empty()) {
    // A fileCancel entry leaves the optional empty, which the transcript shows as CANCEL.
    if (m_files.front().first) result = m_files.front().second;
    m_files.pop_front();
  } else {
    unscripted = true;
  }
  emitLine(QStringLiteral("FILE %1 title=\"%2\" filter=\"%3\" -> %4%5")
               .arg(QLatin1String(kind), transcriptEscape(req.title), transcriptEscape(req.filter),
                    result ? *result : QStringLiteral("CANCEL"), unscripted ? " UNSCRIPTED" : ""));
  return result;
}

std::optional<QString> ScriptedPrompter::openFile(const FileDialogRequest& req) {
  return fileDialog("open", req);
}
// A typed name is answered with the first filter selected, as the dialog
// opens, and gets that filter's extension as the real dialog gives it.
std::optional<QString> ScriptedPrompter::saveFile(const FileDialogRequest& req) {
  // The queued path is rewritten before fileDialog pops it, so both the transcript and the return
  // value carry the suffixed name; cancel entries are left unchanged.
  if (!m_files.empty() && m_files.front().first)
    m_files.front().second = withDefaultSuffix(m_files.front().second, filterSuffix(req.filter, 0));
  return fileDialog("save", req);
}
