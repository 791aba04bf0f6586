/*
 * Turns a text into groups of four decimal digits and back, with a multiplier that walks down a
 * key's range, and holds the access dialog's rules apart from its widgets. scramble and unscramble
 * use the same startMultiplier and stepMultiplier, so both walk the same multiplier sequence.
 * Encrypt chooses the direction and refuses an invalid key. AccessDialogModel takes its behaviour
 * from the request, and ShowAccessDialog reaches the dialog only through the workspace hook.
 */
#include "common/access.h"

#include "common/textutil.h"
#include "common/workspace.h"

namespace {

// Swaps the low and high four bits of a byte: 0x41 gives 0x14. Swapping twice restores the byte,
// so both directions use this same step.
int swapNibbles(int code) {
  return ((code & 0x0F) << 4) | ((code >> 4) & 0x0F);
}

// The multiplier starts from base minus the length; outside the range it
// starts at the top instead.
int startMultiplier(const ScrambleKey& key, int start) {
  return (start < key.low || start > key.high) ? key.high : start;
}

void stepMultiplier(const ScrambleKey& key, int& m) {
  if (--m < key.low) m = key.high;
}

// The number formed by the leading digits of a group (0 when none).
int leadingDigits(QStringView group) {
  int v = 0;
  for (QChar c : group) {
    if (c < u'0' || c > u'9') break;
    v = v * 10 + (c.unicode() - u'0');
  }
  return v;
}

// With the default key, "AB" starts at m = 40 - 2 = 38. 'A' (0x41) is in an odd position, so it
// becomes 0x14 = 20, and 20 * 38 gives "0760". m steps to 37, and 'B' (66) * 37 gives "2442", so
// the result is "07602442".
QString scramble(const QString& plain, const ScrambleKey& key) {
  QString out;
  out.reserve(plain.size() * 4);
  int m = startMultiplier(key, key.base - int(plain.size()));
  for (qsizetype i = 1; i <= plain.size(); ++i) {
    int code = plain[i - 1].unicode();
    if (code > 255) code = '?';  // no single-byte form
    if (i % 2 == 1) code = swapNibbles(code);
    // code is at most 255 and valid() keeps high * 255 within 9999, so each character takes
    // exactly four digits.
    out += QStringLiteral("%1").arg(code * m, 4, 10, QLatin1Char('0'));
    stepMultiplier(key, m);
  }
  return out;
}

QString unscramble(const QString& text, const ScrambleKey& key) {
  // The text's length gives back the character count and the starting multiplier: 8 digits give 2
  // groups and a start of 40 - 2 = 38, as scramble used. If either rounding gives no value, the
  // result is empty.
  const double quarter = double(text.size()) / 4.0;
  const auto groups = roundHalfEven(quarter);
  const auto start = roundHalfEven(double(key.base) - quarter);
  if (!groups || !start) return QString();
  int m = startMultiplier(key, int(*start));
  QString out;
  out.reserve(int(*groups));
  for (int64_t i = 1; i <= *groups; ++i) {
    const qsizetype from = 4 * (i - 1);
    // A short last group is read as far as it goes, and a group past the end reads as 0.
    const QStringView group = from < text.size() ? QStringView(text).mid(from, 4) : QStringView();
    // Dividing by the same multiplier undoes the scramble: 760 / 38 = 20, which the nibble swap
    // turns back into 'A'.
    const auto v = roundHalfEven(double(leadingDigits(group)) / double(m));
    if (!v) return QString();
    int code = int(*v);
    if (i % 2 == 1)
      code = swapNibbles(code & 0xFF);
    else if (code < 0 || code > 255)
      return QString();  // not a text this scramble made
    out += QChar(code);
    stepMultiplier(key, m);
  }
  return out;
}

}  // namespace

// A value that does not parse keeps its default. If the three values together are not valid, all
// of them fall back to the defaults.
ScrambleKey LoadScrambleKey(SettingsStore* settings) {
  ScrambleKey key;
  if (!settings) return key;
  auto read = [&](const char* name, int& into) {
    bool ok = false;
    const int v = settings->get(QStringLiteral("Access"), QString::fromLatin1(name)).trimmed().toInt(&ok);
    if (ok) into = v;
  };
  read("ScrambleBase", key.base);
  read("ScrambleLow", key.low);
  read("ScrambleHigh", key.high);
  return key.valid() ? key : ScrambleKey{};
}

QString Encrypt(const QString& action, const QString& password, const ScrambleKey& key) {
  if (!key.valid()) return QString();
  if (action == QLatin1String("E")) return scramble(password, key);
  if (action == QLatin1String("D")) return unscramble(password, key);
  return QString();
}

AccessDialogModel::AccessDialogModel(const AccessRequest& request)
    : m_message(request.Message),
      m_lock(request.Lock),
      m_pinMode(request.Message.contains(QLatin1String("PIN"))),
      m_mode(request.Mode) {}

bool AccessDialogModel::acceptsKey(QChar c) const {
  if (!m_pinMode) return true;
  // Character 8 is Backspace, so a PIN can still be corrected.
  return c == QChar(8) || (c >= u'0' && c <= u'9');
}

// In the user-and-password form Enter does nothing. Otherwise Enter in the second box confirms,
// and in SetPassword Enter in the first box moves the focus on.
AccessDialogModel::EnterAction AccessDialogModel::enterIn(int box) const {
  if (m_mode == Mode::UserAndPassword) return EnterAction::Nothing;
  if (box == 1) return EnterAction::Ok;
  return m_mode == Mode::SetPassword ? EnterAction::FocusSecond : EnterAction::Nothing;
}

std::optional<AccessAnswer> AccessDialogModel::ok(const QString& first, const QString& second,
                                                  QString& error) const {
  error.clear();
  // The match check comes before the length check, so two different entries report the mismatch
  // whatever their lengths are.
  if (m_mode == Mode::SetPassword) {
    const QString prefix = m_pinMode ? QStringLiteral("PIN") : QStringLiteral("Password");
    if (first != second) {
      error = prefix + QStringLiteral(" Does Not Compare, Please Enter Again");
      return std::nullopt;
    }
    if (first.size() < 8 || first.size() > 12) {
      error = prefix + QStringLiteral(" must be of length of 8 - 12, Please Enter Again");
      return std::nullopt;
    }
  }
  // A user name is trimmed; a password is used exactly as typed, blanks and all.
  if (m_mode == Mode::UserAndPassword) return AccessAnswer{trimBlanks(first), second};
  return AccessAnswer{trimBlanks(first), trimBlanks(second)};
}

std::optional<AccessAnswer> ShowAccessDialog(ExamWorkspace& ws, const AccessRequest& request) {
  // Without the hook the request behaves as cancelled.
  if (!ws.hooks.ShowForm8) return std::nullopt;
  return ws.hooks.ShowForm8(request);
}

std::optional<QString> AskAccessPin(ExamWorkspace& ws) {
  const std::optional<AccessAnswer> answer =
      ShowAccessDialog(ws, AccessRequest{QStringLiteral("Enter Access PIN"), false, AccessMode::GetPassword});
  if (!answer) return std::nullopt;
  // GetPassword hides the first box, so the PIN is in the second.
  return answer->Second;
}
