/*
 * Tests the scrambling routine Encrypt, the key that LoadScrambleKey reads from settings, the
 * AccessDialogModel behind the access prompt, and AskAccessPin. Encrypt turns each character into
 * four digits under a ScrambleKey with action "E" and reverses that with "D". AccessDialogModel
 * takes one AccessRequest and derives from it the labels, masking, accepted keys, the Enter
 * behaviour and what Ok accepts. AskAccessPin sends a fixed GetPassword request through the
 * workspace hook ShowForm8 and returns the second box of the answer.
 */
#include "common/access.h"

#include <gtest/gtest.h>

#include "common/workspace.h"
#include "support/fakes.h"

namespace {

TEST(Encrypt, KnownValuesUnderTheDefaultKey) {
  // One character: m = 40 - 1; '7' (0x37) has its halves swapped to 0x73.
  EXPECT_EQ(Encrypt("E", "7"), "4485");
  // Two: m 38 then 37; only the odd position is swapped.
  EXPECT_EQ(Encrypt("E", "12"), "07221850");
  // Decoding with "D" gives back exactly the texts encoded above.
  EXPECT_EQ(Encrypt("D", "4485"), "7");
  EXPECT_EQ(Encrypt("D", "07221850"), "12");
}

TEST(Encrypt, RoundTripsEveryByteAndWrapsTheMultiplier) {
  QString all;
  // all holds every code from 0 to 255 once, so the round trip covers each single-byte character.
  for (int c = 0; c < 256; ++c) all += QChar(c);
  // Beside ordinary texts, the full 256-character string and two of its prefixes are
  // round-tripped, so long inputs are checked at more than one length.
  const QStringList texts = {"0", "1234",       "begin colheaders", "student@example.org",
                             all, all.left(41), all.left(29)};
  for (const QString& t : texts) {
    const QString e = Encrypt("E", t);
    // Each character becomes exactly four digits, so "1234" gives 16 digits and the full string
    // 1024.
    ASSERT_EQ(e.size(), t.size() * 4) << t.toStdString();
    for (QChar c : e) ASSERT_TRUE(c.isDigit());
    EXPECT_EQ(Encrypt("D", e), t) << t.size();
  }
}

TEST(Encrypt, OtherActionsAndFailuresGiveEmpty) {
  // Only the exact upper-case actions "E" and "D" do anything; lower case, other letters, an empty
  // action and "ED" all give an empty string.
  for (const char* action : {"e", "d", "X", "", "ED"}) EXPECT_EQ(Encrypt(action, "1234"), "") << action;
  EXPECT_EQ(Encrypt("E", ""), "");
  EXPECT_EQ(Encrypt("D", ""), "");
  // The second group decodes to a code above 255 at an even position.
  EXPECT_EQ(Encrypt("D", "00009999"), "");
}

TEST(Encrypt, KeyComesFromSettingsWithSafeFallback) {
  MemorySettings s;
  // Without any settings the key is the default-constructed one.
  EXPECT_EQ(LoadScrambleKey(&s).base, ScrambleKey{}.base);
  s.set("Access", "ScrambleBase", "30");
  s.set("Access", "ScrambleLow", "5");
  s.set("Access", "ScrambleHigh", "25");
  const ScrambleKey k = LoadScrambleKey(&s);
  EXPECT_EQ(k.base, 30);
  EXPECT_EQ(k.low, 5);
  EXPECT_EQ(k.high, 25);
  const QString e = Encrypt("E", "98765", k);
  // Another key scrambles the same text differently, and only that key decodes it.
  EXPECT_NE(e, Encrypt("E", "98765"));
  EXPECT_EQ(Encrypt("D", e, k), "98765");
  // A range whose products would not fit four digits is refused whole.
  s.set("Access", "ScrambleHigh", "40");
  // Raising ScrambleHigh to 40 discards the low value as well, so both fall back together.
  EXPECT_EQ(LoadScrambleKey(&s).high, ScrambleKey{}.high);
  EXPECT_EQ(LoadScrambleKey(&s).low, ScrambleKey{}.low);
}

using M = AccessMode;

// Builds an AccessRequest in the order Message, Lock, Mode; the message is converted as Latin-1.
AccessRequest request(const char* message, AccessMode mode, bool lock = false) {
  return AccessRequest{QString::fromLatin1(message), lock, mode};
}

// kPin is the same request that AskAccessPin is expected to send, so the two tests agree.
const AccessRequest kPin = request("Enter Access PIN", M::GetPassword);
const AccessRequest kLogin =
    request("Enter your Username and Password for SMTP authentication", M::UserAndPassword);

// Both boxes of an answer, or "none" when Ok refused them.
QStringList boxes(const std::optional<AccessAnswer>& a) {
  return a ? QStringList{a->First, a->Second} : QStringList{"none"};
}

TEST(AccessDialogModel, RequestFields) {
  struct Case {
    AccessRequest request;
    bool pin;
  };
  // In the expected values PinMode follows an upper-case "PIN" in the message whatever the mode:
  // "Enter PIN" under UserAndPassword counts, while the lower-case "pin" of the third case does
  // not.
  const Case cases[] = {
      {kPin, true},
      {kLogin, false},
      {request("New pin please", M::SetPassword, true), false},
      {request("Enter PIN", M::UserAndPassword), true},
  };
  for (const Case& c : cases) {
    const AccessDialogModel m(c.request);
    EXPECT_EQ(m.PinMode(), c.pin) << c.request.Message.toStdString();
    EXPECT_EQ(m.lockVisible(), c.request.Lock) << c.request.Message.toStdString();
    EXPECT_EQ(m.mode(), c.request.Mode) << c.request.Message.toStdString();
  }
  const AccessDialogModel pin(kPin);
  EXPECT_EQ(pin.message(), "Enter Access PIN");
  // When only a PIN is asked for, the first box is hidden.
  EXPECT_FALSE(pin.firstBoxVisible());
  const AccessDialogModel set(request("x", M::SetPassword));
  EXPECT_TRUE(set.firstBoxMasked());
  EXPECT_EQ(set.firstLabel(), "Password");
  EXPECT_EQ(set.secondLabel(), "Verify");
}

TEST(AccessDialogModel, KeysAndEnter) {
  using E = AccessDialogModel::EnterAction;
  const AccessDialogModel pin(kPin);
  EXPECT_TRUE(pin.acceptsKey('0'));
  EXPECT_TRUE(pin.acceptsKey('9'));
  // QChar(8) is backspace, so a digits-only box can still be edited.
  EXPECT_TRUE(pin.acceptsKey(QChar(8)));
  EXPECT_FALSE(pin.acceptsKey('a'));
  EXPECT_FALSE(pin.acceptsKey(' '));
  // enterIn takes the box index; in the PIN dialog, Enter in box 1 presses Ok.
  EXPECT_EQ(pin.enterIn(1), E::Ok);
  const AccessDialogModel user(kLogin);
  EXPECT_TRUE(user.acceptsKey('a'));
  // For user and password, Enter does nothing in either box; only the Ok button accepts.
  EXPECT_EQ(user.enterIn(0), E::Nothing);
  EXPECT_EQ(user.enterIn(1), E::Nothing);
  const AccessDialogModel set(request("x", M::SetPassword));
  // When setting a password, Enter in the first box moves to the Verify box and Enter there
  // presses Ok.
  EXPECT_EQ(set.enterIn(0), E::FocusSecond);
  EXPECT_EQ(set.enterIn(1), E::Ok);
}

TEST(AccessDialogModel, OkAnswers) {
  QString error;
  const AccessDialogModel user(kLogin);
  // The user name is trimmed; the password stays exactly as typed, line
  // breaks and all: the two never share one text.
  EXPECT_EQ(boxes(user.ok("  jo smith ", " pa ss  ", error)), (QStringList{"jo smith", " pa ss  "}));
  EXPECT_EQ(boxes(user.ok("jo\r\nsmith", "pa\r\nss", error)), (QStringList{"jo\r\nsmith", "pa\r\nss"}));
  const AccessDialogModel pin(kPin);
  // A PIN answer comes back with an empty first box.
  EXPECT_EQ(boxes(pin.ok("", "1234", error)), (QStringList{"", "1234"}));

  const AccessDialogModel set(request("Choose", M::SetPassword));
  EXPECT_FALSE(set.ok("abcdefg", "abcdefg", error));
  EXPECT_EQ(error, "Password must be of length of 8 - 12, Please Enter Again");
  // "abc" is also too short, yet the mismatch is reported, so the comparison is checked before the
  // length.
  EXPECT_FALSE(set.ok("abc", "abd", error));
  EXPECT_EQ(error, "Password Does Not Compare, Please Enter Again");
  EXPECT_FALSE(set.ok("abcdefghijklm", "abcdefghijklm", error));
  // Lengths 8 and 12 pass while 7 and 13 fail, so the range 8 to 12 is inclusive.
  EXPECT_EQ(boxes(set.ok("abcdefgh", "abcdefgh", error)), (QStringList{"abcdefgh", "abcdefgh"}));
  EXPECT_EQ(boxes(set.ok("abcdefghijkl", "abcdefghijkl", error)),
            (QStringList{"abcdefghijkl", "abcdefghijkl"}));
  const AccessDialogModel setPin(request("New PIN", M::SetPassword));
  EXPECT_FALSE(setPin.ok("1", "2", error));
  // An upper-case "PIN" in the message switches the mismatch wording from Password to PIN.
  EXPECT_EQ(error, "PIN Does Not Compare, Please Enter Again");
}

TEST(AskAccessPin, AsksForThePinAlone) {
  ExamWorkspace ws;
  // With no ShowForm8 hook set, AskAccessPin returns no value, the same as a cancel.
  EXPECT_FALSE(AskAccessPin(ws));  // no dialog to show: as cancelled
  QList<AccessRequest> seen;
  ws.hooks.ShowForm8 = [&](const AccessRequest& r) {
    seen << r;
    return AccessAnswer{"", "4321"};
  };
  EXPECT_EQ(AskAccessPin(ws).value(), "4321");
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].Message, "Enter Access PIN");
  EXPECT_FALSE(seen[0].Lock);
  EXPECT_EQ(seen[0].Mode, M::GetPassword);
  // A hook that answers nothing also yields no PIN.
  ws.hooks.ShowForm8 = [](const AccessRequest&) { return std::optional<AccessAnswer>(); };
  EXPECT_FALSE(AskAccessPin(ws));
}

}  // namespace
