#pragma once
// HTML post-it pages: the analysed students' marks or answers published
// either as one composite page or as a new folder "htmlfolderN" holding a
// page per student and a retrieval page on which a student types a student
// number to open that page.

#include "common/workspace.h"

enum PostItInfo { PostItMarks = 1, PostItAnswers = 2 };
enum PostItLayout { PostItComposite = 1, PostItFolder = 2 };

// Tools > "Create HTML Post-it Marks as.." (info 1) and "Create HTML Post-it
// Student Answers as.." (info 2), layout 1 a composite file chosen by the
// user, 2 a new folder in the current folder. Answers re-mark each student's
// sheet into the marking buffer, so it holds the last student's sheet
// afterwards. A failure from the first file on is shown in a box titled
// "HTML Creation Error"; pages already finished stay, a composite page that
// failed leaves the previous file as it was.
void HTMLcreate(ExamWorkspace& ws, int infoType, int layout);
