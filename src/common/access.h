#pragma once
// The line scramble of protected class-list files and the logic of the
// access dialog (Form8), which asks for an access PIN, a password, or a user
// name and password, and gives its caller the two boxes' texts.

#include <QChar>
#include <QString>
#include <optional>

class SettingsStore;
struct ExamWorkspace;

// The numbers that drive the scramble: the multiplier starts at `base` minus
// the text's length and steps down through [low, high], wrapping to high.
// They must be the ones the marks system writes its protected files with, so
// they are settings ("Access"/"ScrambleBase", "ScrambleLow", "ScrambleHigh")
// rather than constants; the defaults are below.
struct ScrambleKey {
  int base = 40;
  int low = 10;
  int high = 39;
  // 1 <= low <= high and high * 255 fits in four digits.
  bool valid() const { return low >= 1 && low <= high && high * 255 <= 9999; }
};
// The key in the settings store; a missing, partial or unusable key gives
// the defaults.
ScrambleKey LoadScrambleKey(SettingsStore* settings);

// action "E" scrambles `password` (four decimal digits per character), "D"
// unscrambles such a text; any other action, and any failure, gives "".
QString Encrypt(const QString& action, const QString& password, const ScrambleKey& key = ScrambleKey{});

enum class AccessMode { UserAndPassword, GetPassword, SetPassword };

// What the caller asks the access dialog: its message (one naming a "PIN"
// takes digits only), whether the lock picture shows, and which boxes.
struct AccessRequest {
  QString Message;
  bool Lock = false;
  AccessMode Mode = AccessMode::UserAndPassword;
};

// The dialog's answer once Ok succeeds: the first box (user name or new
// password, trimmed) and the second (password, PIN or its repetition).
struct AccessAnswer {
  QString First;
  QString Second;
};

// The access dialog's behaviour, apart from its widgets.
class AccessDialogModel {
 public:
  using Mode = AccessMode;

  explicit AccessDialogModel(const AccessRequest& request);

  QString message() const { return m_message; }
  bool lockVisible() const { return m_lock; }
  Mode mode() const { return m_mode; }
  bool PinMode() const { return m_pinMode; }
  bool firstBoxVisible() const { return m_mode != Mode::GetPassword; }
  bool firstBoxMasked() const { return m_mode == Mode::SetPassword; }
  QString firstLabel() const {
    return m_mode == Mode::SetPassword ? QStringLiteral("Password") : QStringLiteral("Username");
  }
  QString secondLabel() const {
    return m_mode == Mode::SetPassword ? QStringLiteral("Verify") : QStringLiteral("Password");
  }

  // Whether a typed character goes into a box: in PIN mode only digits and
  // Backspace; a refused key sounds the beep.
  bool acceptsKey(QChar c) const;
  // Enter in box 0 or 1: what it does.
  enum class EnterAction { Nothing, FocusSecond, Ok };
  EnterAction enterIn(int box) const;

  // Ok with the two boxes' texts. The answer, or nullopt with `error` set
  // when SetPassword refuses them (the boxes are then emptied and the dialog
  // stays).
  std::optional<AccessAnswer> ok(const QString& first, const QString& second, QString& error) const;

 private:
  QString m_message;
  bool m_lock = false;
  bool m_pinMode = false;
  Mode m_mode = Mode::UserAndPassword;
};

// The caller's side: shows Form8 through ws.hooks.ShowForm8 and returns its
// answer; nullopt when it was cancelled or could not be shown.
std::optional<AccessAnswer> ShowAccessDialog(ExamWorkspace& ws, const AccessRequest& request);
// The access-PIN request of protected class lists: the typed PIN, or nullopt
// when cancelled.
std::optional<QString> AskAccessPin(ExamWorkspace& ws);
