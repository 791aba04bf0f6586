#pragma once
// SheetPicture: draws the scan sheet on its two pages (front and back) from
// the workspace: answer rows, identity blocks, the score box and the banner.
// It installs these routines as the workspace's drawing hooks, so the core's
// sheet logic and the marking engine draw through it, and removes them again
// when it is destroyed.

#include <array>

#include "common/workspace.h"
#include "mainwindow/draw/canvas.h"

class SheetPicture {
 public:
  SheetPicture(ExamWorkspace& ws, Canvas& front, Canvas& back);
  ~SheetPicture();
  SheetPicture(const SheetPicture&) = delete;
  SheetPicture& operator=(const SheetPicture&) = delete;

  // Sets PrintBubbleRow, StudSecCode, StudentInfo and ResetSheetPictures.
  void installHooks();

  // One question row. answer is the marked choice 1-5 of a Standard question
  // (anything else: none); Extended rows read their marks from CurrentRecord.
  void PrintBubbleRow(int question, int answer, bool highlight);
  // One identity block, chosen by its title ("STUDENT NUMBER", "SECTION",
  // "EXAM CODE", "ANSWER SHEET"); cyan background when flagged.
  void StudSecCode(const QString& title, const QString& digits, bool flagged);
  // The score box on the front page; runs CalcScore.
  void StudentInfo();
  // The banner on the front page.
  void KVUname();
  // Both pages white again.
  void clearPages();

  Canvas& page(int index) { return index == 1 ? m_back : m_front; }

 private:
  FontSpec sheetFont() const;

  ExamWorkspace& m_ws;
  Canvas& m_front;
  Canvas& m_back;
  bool m_installed = false;
  std::array<QString, 181> m_numbers;  // question numbers as drawn
  std::array<QString, 10> m_labels;    // " 0" .. " 9"
};
