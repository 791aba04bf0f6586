#pragma once
// Answer keys of every exam version and the exam maps.

#include "common/workspace.h"

void BuildOffQues(ExamWorkspace& ws);
