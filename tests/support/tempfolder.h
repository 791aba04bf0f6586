#pragma once
// Every test runs in its own temporary folder, with TEMP and the current
// folder pointed there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/currentfolder.h"

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    QDir(m_dir.path()).mkpath("work");
    QDir(m_dir.path()).mkpath("temp");
    // Where an ended session keeps unsaved sheets: never the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/data"));
    work = m_dir.path() + "/work";
    temp = m_dir.path() + "/temp";
    qputenv("TEMP", temp.toLocal8Bit());
    QDir::setCurrent(work);
    followWorkingFolder();
  }
  void TearDown() override {
    QDir::setCurrent(m_oldCwd);
    followWorkingFolder();
  }
  QString work, temp;  // absolute paths without a trailing slash

 private:
  QTemporaryDir m_dir;
  QString m_oldCwd;
};
