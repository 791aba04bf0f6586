#pragma once
// The mail compose dialog's logic (Form5) and the base64 copies of mail
// attachments. The dialog takes its request (work folder, authentication
// flag, From text, subject) and answers with the texts of the mail run, or
// with nothing when the compose was cancelled.

#include <array>
#include <functional>
#include <optional>

#include "common/workspace.h"

// The base64 copy of an attached file: its path followed by ".tmp64".
QString Base64TempPath(const QString& path);

// Writes the base64 copy of the file at `path` (standard alphabet, "=" padding)
// as one line without a line end; an empty file gives an empty copy. An older
// copy is replaced. False when the file cannot be read or the copy cannot be
// written; no copy is left then.
bool Encode64(const QString& path);

// The base64 form of a text taken as single-byte characters, made in memory
// (credentials never reach a file). Empty for an empty text.
QString str_Encode64(const QString& text);

// Breaks lines at a blank that stands at column `lngth` or later, restarting
// the count after every break; the text's own line breaks stay. Line ends of
// the result are CR LF.
QString WrapLines(const QString& text, int lngth);

// Shown when a From text, a subject or an attachment name holds a line break.
QString ComposeLineBreakText();

struct ComposeRequest {
  QString WorkFolder;        // where the attachment dialog starts, with a trailing "/"
  QString SmtpAuthRequired;  // "Yes" when the server wants a user name and password
  QString From;
  QString Subject;
};

struct ComposeAnswer {
  QString SmtpUser64, SmtpPassword64;
  QString From, Subject;
  QString ReplyField5;  // always empty
  std::array<QString, 3> Attachments{};
  QString Message;
};

// Form5 without its widgets: the boxes' contents and what Send, Cancel and
// the attachment boxes do. Message boxes go through the Prompter, titled
// with the main window's caption.
class ComposeSession {
 public:
  static constexpr int kExamResultsBox = 3;

  // The dialog's Load.
  ComposeSession(ExamWorkspace& ws, ComposeRequest request);

  static QString instructionText();
  QString caption() const { return m_caption; }
  const ComposeRequest& request() const { return m_request; }

  // The boxes the instructor edits; the message keeps CR LF line ends.
  QString From, Subject, Message;

  bool checked(int box) const { return m_checked.at(size_t(box)); }
  QString attachmentPath(int box) const { return m_paths.at(size_t(box)); }

  // The user checked (on) or unchecked a box, 0..2 an attachment, 3 "Exam
  // Results". Checking asks for a file and encodes it at once; a choice that
  // cannot be used leaves the box unchecked and empty.
  void Check1Click(int box, bool on);

  // Send: false while the dialog stays open (an invalid From text); true once
  // the answer is given (or the compose was cancelled on the way). When
  // the server wants authentication the access dialog asks for the user name
  // and password; cancelling it cancels the compose.
  bool Send();
  // Cancel: the empty answer, the base64 copies deleted, "Mail Send Cancelled".
  void CancelCleanUp();
  bool closed() const { return m_closed; }
  // The answer once Send has given it; nullopt before and after a cancel.
  const std::optional<ComposeAnswer>& answer() const { return m_answer; }

  // Lets the dialog repaint before a long encoding.
  std::function<void()> repaint;

 private:
  void message(const QString& text);
  void clearBox(int box);
  bool sharedWithOtherBox(int box, const QString& path) const;

  ExamWorkspace& m_ws;
  ComposeRequest m_request;
  QString m_caption;
  std::array<bool, 4> m_checked{false, false, false, true};
  std::array<QString, 4> m_paths{};
  bool m_closed = false;
  std::optional<ComposeAnswer> m_answer;
};
