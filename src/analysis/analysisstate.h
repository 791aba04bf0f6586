#pragma once
// Results of the analysis pass and the controls of the analysis view.

struct AnalysisState {
};
