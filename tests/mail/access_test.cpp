#include "common/access.h"

#include "common/workspace.h"
#include "support/fakes.h"
#include <gtest/gtest.h>

namespace {

TEST(Encrypt, KnownValuesUnderTheDefaultKey) {
  // One character: m = 40 - 1; '7' (0x37) has its halves swapped to 0x73.
  EXPECT_EQ(Encrypt("E", "7"), "4485");
  // Two: m 38 then 37; only the odd position is swapped.
  EXPECT_EQ(Encrypt("E", "12"), "07221850");
  EXPECT_EQ(Encrypt("D", "4485"), "7");
  EXPECT_EQ(Encrypt("D", "07221850"), "12");
}

TEST(Encrypt, RoundTripsEveryByteAndWrapsTheMultiplier) {
  QString all;
  for (int c = 0; c < 256; ++c) all += QChar(c);
  const QStringList texts = {"0", "1234", "begin colheaders", "student@example.org", all, all.left(41), all.left(29)};
  for (const QString& t : texts) {
    const QString e = Encrypt("E", t);
    ASSERT_EQ(e.size(), t.size() * 4) << t.toStdString();
    for (QChar c : e) ASSERT_TRUE(c.isDigit());
    EXPECT_EQ(Encrypt("D", e), t) << t.size();
  }
}

TEST(Encrypt, OtherActionsAndFailuresGiveEmpty) {
  for (const char* action : {"e", "d", "X", "", "ED"}) EXPECT_EQ(Encrypt(action, "1234"), "") << action;
  EXPECT_EQ(Encrypt("E", ""), "");
  EXPECT_EQ(Encrypt("D", ""), "");
  // The second group decodes to a code above 255 at an even position.
  EXPECT_EQ(Encrypt("D", "00009999"), "");
}

TEST(Encrypt, KeyComesFromSettingsWithSafeFallback) {
  MemorySettings s;
  EXPECT_EQ(LoadScrambleKey(&s).base, ScrambleKey{}.base);
  s.set("Access", "ScrambleBase", "30");
  s.set("Access", "ScrambleLow", "5");
  s.set("Access", "ScrambleHigh", "25");
  const ScrambleKey k = LoadScrambleKey(&s);
  EXPECT_EQ(k.base, 30);
  EXPECT_EQ(k.low, 5);
  EXPECT_EQ(k.high, 25);
  const QString e = Encrypt("E", "98765", k);
  EXPECT_NE(e, Encrypt("E", "98765"));
  EXPECT_EQ(Encrypt("D", e, k), "98765");
  // A range whose products would not fit four digits is refused whole.
  s.set("Access", "ScrambleHigh", "40");
  EXPECT_EQ(LoadScrambleKey(&s).high, ScrambleKey{}.high);
  EXPECT_EQ(LoadScrambleKey(&s).low, ScrambleKey{}.low);
}

TEST(AccessDialogModel, RequestFields) {
  struct Case {
    const char* tag;
    bool pin, lock;
    AccessDialogModel::Mode mode;
  };
  using M = AccessDialogModel::Mode;
  const Case cases[] = {
      {"Enter Access PIN,NoLock,GetPassword", true, false, M::GetPassword},
      {"Enter your Username and Password for SMTP authentication,NoLock,", false, false, M::UserAndPassword},
      {"New pin please,Lock,SetPassword", false, true, M::SetPassword},
      {"Enter Pin,NoLock,getpassword", false, false, M::UserAndPassword},
      {"Enter PIN", true, false, M::UserAndPassword},
  };
  for (const Case& c : cases) {
    const AccessDialogModel m(c.tag);
    EXPECT_EQ(m.PinMode(), c.pin) << c.tag;
    EXPECT_EQ(m.lockVisible(), c.lock) << c.tag;
    EXPECT_EQ(m.mode(), c.mode) << c.tag;
  }
  const AccessDialogModel pin("Enter Access PIN,NoLock,GetPassword");
  EXPECT_EQ(pin.message(), "Enter Access PIN");
  EXPECT_FALSE(pin.firstBoxVisible());
  const AccessDialogModel set("x,NoLock,SetPassword");
  EXPECT_TRUE(set.firstBoxMasked());
  EXPECT_EQ(set.firstLabel(), "Password");
  EXPECT_EQ(set.secondLabel(), "Verify");
}

TEST(AccessDialogModel, KeysAndEnter) {
  using E = AccessDialogModel::EnterAction;
  const AccessDialogModel pin("Enter Access PIN,NoLock,GetPassword");
  EXPECT_TRUE(pin.acceptsKey('0'));
  EXPECT_TRUE(pin.acceptsKey('9'));
  EXPECT_TRUE(pin.acceptsKey(QChar(8)));
  EXPECT_FALSE(pin.acceptsKey('a'));
  EXPECT_FALSE(pin.acceptsKey(' '));
  EXPECT_EQ(pin.enterIn(1), E::Ok);
  const AccessDialogModel user("Enter your Username and Password for SMTP authentication,NoLock,");
  EXPECT_TRUE(user.acceptsKey('a'));
  EXPECT_EQ(user.enterIn(0), E::Nothing);
  EXPECT_EQ(user.enterIn(1), E::Nothing);
  const AccessDialogModel set("x,NoLock,SetPassword");
  EXPECT_EQ(set.enterIn(0), E::FocusSecond);
  EXPECT_EQ(set.enterIn(1), E::Ok);
}

TEST(AccessDialogModel, OkAnswers) {
  QString error;
  const AccessDialogModel user("Enter your Username and Password for SMTP authentication,NoLock,");
  // The user name is trimmed; the password stays exactly as typed.
  EXPECT_EQ(user.ok("  jo smith ", " pa ss  ", error).value(), "jo smith\r\n pa ss  ");
  const AccessDialogModel pin("Enter Access PIN,NoLock,GetPassword");
  EXPECT_EQ(pin.ok("", "1234", error).value(), "\r\n1234");

  const AccessDialogModel set("Choose,NoLock,SetPassword");
  EXPECT_FALSE(set.ok("abcdefg", "abcdefg", error));
  EXPECT_EQ(error, "Password must be of length of 8 - 12, Please Enter Again");
  EXPECT_FALSE(set.ok("abc", "abd", error));
  EXPECT_EQ(error, "Password Does Not Compare, Please Enter Again");
  EXPECT_FALSE(set.ok("abcdefghijklm", "abcdefghijklm", error));
  EXPECT_EQ(set.ok("abcdefgh", "abcdefgh", error).value(), "abcdefgh\r\nabcdefgh");
  EXPECT_EQ(set.ok("abcdefghijkl", "abcdefghijkl", error).value(), "abcdefghijkl\r\nabcdefghijkl");
  const AccessDialogModel setPin("New PIN,NoLock,SetPassword");
  EXPECT_FALSE(setPin.ok("1", "2", error));
  EXPECT_EQ(error, "PIN Does Not Compare, Please Enter Again");
}

TEST(AskAccessPin, GoesThroughTheTag) {
  ExamWorkspace ws;
  EXPECT_FALSE(AskAccessPin(ws));  // no dialog to show: as cancelled
  QString seen;
  ws.hooks.ShowForm8 = [&] {
    seen = ws.common.Tag;
    ws.common.Tag = "\r\n4321";
  };
  EXPECT_EQ(AskAccessPin(ws).value(), "4321");
  EXPECT_EQ(seen, "Enter Access PIN,NoLock,GetPassword");
  ws.hooks.ShowForm8 = [&] { ws.common.Tag = "CANCEL"; };
  EXPECT_FALSE(AskAccessPin(ws));
}

}  // namespace
