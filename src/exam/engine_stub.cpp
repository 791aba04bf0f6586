// Placeholder bodies until the marking engine lands; removed with it.
#include "exam/answerkeys.h"
#include "exam/marking.h"

void MarkSheet(ExamWorkspace&, const QString&, bool) {}
void CalcScore(ExamWorkspace&) {}
void CalcPerfect(ExamWorkspace&) {}
bool BadMark(const QString& t) { return t.contains(QLatin1Char('?')) || t.contains(QLatin1Char(' ')); }
void BuildOffQues(ExamWorkspace&) {}
