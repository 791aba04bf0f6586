#pragma once
// ExamWorkspace: the one state of the program, owned by the main window for
// the whole run and passed by reference to every procedure.

#include "analysis/analysisstate.h"
#include "common/commonstate.h"
#include "common/controlmodels.h"
#include "common/hooks.h"
#include "common/ports.h"
#include "exam/classlist.h"
#include "exam/examstate.h"
#include "exam/itemcounters.h"
#include "exam/workfile.h"
#include "mainwindow/mainstate.h"
#include "matching/matchstate.h"

struct ExamWorkspace {
  Ports ports;
  Hooks hooks;
  MenuModel menus;  // captions, check marks, enabled and visible states by object name

  CommonState common;
  SubsetSelection subset;

  SheetTable sheets;
  CurrentSheet current;
  WorkFile workFile;
  AnswerKeySet keys;
  MarkingOptions options;
  SheetScore score;
  ItemCounters counters;
  OptionGridEditor grid;  // Frame3 and the grid shared by the option tables and the preview

  MainWindowState main;
  AnalysisState analysis;
  MatchState match;
  ClassList classList;

  ExamWorkspace() = default;
  ExamWorkspace(const ExamWorkspace&) = delete;
  ExamWorkspace& operator=(const ExamWorkspace&) = delete;
};
