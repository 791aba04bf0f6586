#pragma once
// Every test runs in its own temporary folder, with TEMP and the current
// folder pointed there.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    QDir(m_dir.path()).mkpath("work");
    QDir(m_dir.path()).mkpath("temp");
    work = m_dir.path() + "/work";
    temp = m_dir.path() + "/temp";
    qputenv("TEMP", temp.toLocal8Bit());
    QDir::setCurrent(work);
  }
  void TearDown() override { QDir::setCurrent(m_oldCwd); }
  QString work, temp;  // absolute paths without a trailing slash

 private:
  QTemporaryDir m_dir;
  QString m_oldCwd;
};
