#include "exam/workfile.h"

#include "support/tempfolder.h"

#include <QFile>
#include <QFileInfo>

namespace {

class WorkFileTest : public TempFolderTest {
 protected:
  QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
};

TEST_F(WorkFileTest, RecordsHoldALittleEndianCountThenLatin1Bytes) {
  WorkFile wf;
  const QString path = temp + "/vantx001.tmp";
  ASSERT_TRUE(wf.create(path, 207));
  const QString one = QString("100000001|001:000* [0001]") + QString(180, 'A');
  QString three = QString(205, ' ');
  three[0] = QChar(0xE9);  // one byte per character, not UTF-8
  ASSERT_TRUE(wf.writeRecord(1, one));
  ASSERT_TRUE(wf.writeRecord(3, three));
  ASSERT_TRUE(wf.flush());

  const QByteArray b = bytesOf(path);
  ASSERT_EQ(b.size(), 3 * 207);
  EXPECT_EQ(quint8(b[0]), 205);
  EXPECT_EQ(quint8(b[1]), 0);
  EXPECT_EQ(b.mid(2, 205), one.toLatin1());
  EXPECT_EQ(quint8(b[414]), 205);
  EXPECT_EQ(quint8(b[416]), 0xE9);
  EXPECT_EQ(b.mid(207, 207), QByteArray(207, '\0'));  // the gap record

  EXPECT_EQ(wf.readRecord(1), one);
  EXPECT_EQ(wf.readRecord(3), three);
  EXPECT_EQ(wf.recordCount(), 3);

  // A rewrite touches only its own record.
  ASSERT_TRUE(wf.writeRecord(1, QString(205, 'Z')));
  EXPECT_EQ(wf.readRecord(1), QString(205, 'Z'));
  EXPECT_EQ(wf.readRecord(3), three);
}

TEST_F(WorkFileTest, ExtendedRecordCountIsTwoBytes) {
  WorkFile wf;
  ASSERT_TRUE(wf.create(temp + "/vantx002.tmp", 927));
  const QString text(925, 'T');
  ASSERT_TRUE(wf.writeRecord(2, text));
  ASSERT_TRUE(wf.flush());
  const QByteArray b = bytesOf(temp + "/vantx002.tmp");
  ASSERT_EQ(b.size(), 2 * 927);
  EXPECT_EQ(quint8(b[927]), 925 & 0xFF);
  EXPECT_EQ(quint8(b[928]), 925 >> 8);
  EXPECT_EQ(wf.readRecord(2), text);
}

TEST_F(WorkFileTest, RefusesWhatDoesNotFitOrIsNotThere) {
  WorkFile wf;
  ASSERT_TRUE(wf.create(temp + "/w.tmp", 207));
  EXPECT_FALSE(wf.writeRecord(1, QString(206, 'A')));
  EXPECT_FALSE(wf.writeRecord(0, QString(205, 'A')));
  QString t = "x";
  EXPECT_FALSE(wf.readRecord(1, t));
  EXPECT_TRUE(t.isEmpty());
  ASSERT_TRUE(wf.writeRecord(1, QString(205, 'A')));
  EXPECT_FALSE(wf.readRecord(2, t));
  EXPECT_FALSE(wf.readRecord(-1, t));

  // A corrupt count is not read past its record.
  ASSERT_TRUE(wf.flush());
  QFile f(temp + "/w.tmp");
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.write("\xff\xff");
  f.close();
  EXPECT_FALSE(wf.readRecord(1, t));

  WorkFile closed;
  EXPECT_FALSE(closed.readRecord(1, t));
  EXPECT_FALSE(closed.writeRecord(1, "A"));
}

TEST_F(WorkFileTest, GatheredAppendsAreReadableAndRewritesReachTheFileAtOnce) {
  WorkFile wf;
  const QString path = temp + "/g.tmp";
  ASSERT_TRUE(wf.create(path, 207));
  for (int n = 1; n <= 600; ++n) ASSERT_TRUE(wf.writeRecord(n, QString::number(n).leftJustified(205, ' ')));
  EXPECT_EQ(wf.recordCount(), 600);
  EXPECT_EQ(wf.readRecord(600).left(3), "600");  // a read sees what is still gathered
  EXPECT_EQ(wf.readRecord(1).left(1), "1");
  ASSERT_TRUE(wf.writeRecord(2, QString(205, 'R')));
  QFile other(path);  // no flush: a rewrite is on the file already
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  other.seek(207 + 2);
  EXPECT_EQ(other.read(205), QByteArray(205, 'R'));
  EXPECT_EQ(other.size(), 600 * 207);
}

TEST_F(WorkFileTest, CreatesExclusivelyWithOwnerOnlyPermissions) {
  const QString path = temp + "/vantx003.tmp";
  {
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
  }
  WorkFile wf;
  EXPECT_FALSE(wf.create(path, 207));
  EXPECT_FALSE(wf.isOpen());
  EXPECT_TRUE(wf.remove());  // must not delete the file it failed to create
  EXPECT_EQ(bytesOf(path), QByteArray("someone else's"));

  const QString link = temp + "/vantx004.tmp";
  ASSERT_TRUE(QFile::link(temp + "/nowhere", link));
  EXPECT_FALSE(wf.create(link, 207));
  EXPECT_FALSE(QFileInfo::exists(temp + "/nowhere"));

  const QString fresh = temp + "/vantx005.tmp";
  ASSERT_TRUE(wf.create(fresh, 207));
  const auto perms = QFileInfo(fresh).permissions();
  EXPECT_TRUE(perms & QFileDevice::ReadOwner);
  EXPECT_TRUE(perms & QFileDevice::WriteOwner);
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                        QFileDevice::WriteOther));
  EXPECT_TRUE(wf.remove());
  EXPECT_FALSE(QFileInfo::exists(fresh));
  EXPECT_FALSE(wf.isOpen());
}

}  // namespace
