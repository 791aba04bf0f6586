#pragma once
// The File and Edit commands that open, save, create and change DAT files:
// the save-first question, Open, the three saves, the format switch (declared
// in options.h), New, and inserting and deleting sheets.

#include <memory>

#include "common/workspace.h"
#include "exam/options.h"

// "Save First ?" with Yes, No and Cancel (style 35), titled
// kind & " File Modifications Will be Lost". Answers 6, 7 or 2.
int FileLostWarning(ExamWorkspace& ws, const QString& kind);
// The rule every command that drops the open file follows: while DatModified
// is set, ask FileLostWarning("DAT"); Yes saves (Save DAT). False when the
// command must stop (Cancel, or a save that was cancelled or failed).
bool askSaveFirst(ExamWorkspace& ws);

// File > "Open DAT File (Scanned Exams)".
void OpenDAT(ExamWorkspace& ws);
// File > "Save DAT" (1), "Save DAT as ..." (2), "Save DAT as (Flagged Only)..." (3).
// The target is replaced only by a complete file; on any failure or cancel
// SaveCancelled is raised and DatModified, DatPath and the recent-file list
// stay as they were.
void SaveDATfile(ExamWorkspace& ws, int index);

// File > "New DAT File".
void NewDAT(ExamWorkspace& ws);
// Edit > "Insert Sheets from a file...".
void AddFileSheets(ExamWorkspace& ws);
// Edit > "Insert a Blank Sheet".
void AddSheet(ExamWorkspace& ws);
// Edit > "Delete Sheet": the selected sheet leaves the list; its record stays
// unused in the work file.
void DeleteSheet(ExamWorkspace& ws);

// Held while a command puts a new file's sheet on screen through several
// redraws of the sheet picture (the view, a reset to the blank sheet, the
// first sheet loaded): the picture is not drawn meanwhile, and is drawn
// once from what the command left, as the screen is refreshed, when the
// guard goes or before the user is asked anything. Without a picture's
// drawing, or a refresh to draw with, it puts nothing off.
class SheetDrawnOnce {
 public:
  explicit SheetDrawnOnce(ExamWorkspace& ws);
  ~SheetDrawnOnce();
  SheetDrawnOnce(const SheetDrawnOnce&) = delete;
  SheetDrawnOnce& operator=(const SheetDrawnOnce&) = delete;
  // Draws what was put off and ends the guard.
  void draw();

 private:
  // Draws before the question, so it shows over the sheet as it stands.
  class DrawFirst : public Prompter {
   public:
    DrawFirst(SheetDrawnOnce& guard, Prompter& inner) : m_guard(guard), m_inner(inner) {}
    int msgBox(const QString& text, int style, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    std::optional<QString> openFile(const FileDialogRequest& req) override;
    std::optional<QString> saveFile(const FileDialogRequest& req) override;

   private:
    SheetDrawnOnce& m_guard;
    Prompter& m_inner;
  };

  ExamWorkspace& m_ws;
  bool m_active = false, m_due = false;
  Prompter* m_prompter = nullptr;
  std::unique_ptr<DrawFirst> m_drawFirst;
  std::function<void()> m_reset, m_studentInfo;
  std::function<void(int, int, bool)> m_bubbleRow;
  std::function<void(const QString&, const QString&, bool)> m_block;
};
